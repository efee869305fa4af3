#include "app/Application.h"
#include "app/MainWindow.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The status after an answer: 1 when it could not be written whole (a full disk, a size limit).
int answered()
{
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The program takes no arguments of its own; these two answer on the terminal and exit before
// anything needs a display, so they work over ssh and in scripts alike.
bool answeredOnTerminal(int argc, char *argv[], int &status)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quelmoro %s\n", QUELMORO_VERSION);
            status = answered();
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            // Russian, as the window and quelmoro-cli's own texts are.
            std::printf("Использование: quelmoro [--help] [--version]\n"
                        "\n"
                        "Quelmoro составляет каталог музыкальной коллекции (папки корень / группа / альбом)\n"
                        "и коллекции видео и записывает любой из списков в текстовый файл, страницу HTML\n"
                        "или книгу .xlsx. Своих параметров у окна нет; параметры Qt (-platform, -style, ...)\n"
                        "действуют.\n"
                        "\n"
                        "set.ini и базы стилей и стран хранятся рядом с программой, если в её папку можно\n"
                        "писать и в ней лежат шаблоны (переносная папка), иначе в $XDG_CONFIG_HOME/quelmoro\n"
                        "(~/.config/quelmoro). Другой файл настроек окну не указать; его берёт\n"
                        "quelmoro-cli --settings ФАЙЛ.\n"
                        "\n"
                        "  -h, --help     показать эту справку и выйти\n"
                        "      --version  показать версию и выйти\n"
                        "\n"
                        "Без окна работает quelmoro-cli (см. quelmoro-cli --help).\n");
            status = answered();
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Past a file size limit a write then fails with EFBIG, which is reported like any failed
    // write, instead of the system ending the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    if (int status = 0; answeredOnTerminal(argc, argv, status))
        return status;

    QApplication app(argc, argv);
    app::setUpWindowApplication();
    app::MainWindow window;
    window.createDialogs();
    window.show();
    return app.exec();
}
