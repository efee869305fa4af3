// Writes the music and the video page from sample rows, for the browser test:
// export_pages OUTPUT_FOLDER TEMPLATE_FOLDER

#include "core/Errors.h"
#include "core/Application.h"
#include "export/HtmlExport.h"
#include "settings/Keys.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// Returns 2 for a wrong number of arguments, 1 when a page could not be saved and 0 on success.
// The output folder also gets a set.ini.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    core::setUpApplication();
    const QStringList arguments = QCoreApplication::arguments();
    // The program's own name counts as the first argument, so two real ones make three.
    if (arguments.size() != 3) {
        QTextStream(stderr) << "usage: export_pages OUTPUT_FOLDER TEMPLATE_FOLDER\n";
        return 2;
    }
    // The slash at the end is needed, because file names such as "set.ini" are appended directly.
    const QString output = QDir(arguments[1]).absolutePath() + u'/';
    settings::SettingsFile settings(output + "set.ini");
    settings.write(settings::kSaveDir, output);

    // The rows differ in shape: six, five, two and one cells, "-" in place of values, a name with
    // two separators, and characters that HTML has to escape.
    const QVector<core::MusicRow> music{
        {QStringLiteral("Аквариум  \\  Радио Африка"),
         {"98,2", "192", QStringLiteral("Рок"), QStringLiteral("СССР"), "-", "1983"}},
        {QStringLiteral("Кино  \\  Группа крови"),
         {"87,5", "320", QStringLiteral("Рок"), QStringLiteral("СССР"), "-", "1988"}},
        {QStringLiteral("Simon & Garfunkel  \\  Bridge over <Troubled> Water"),
         {"61,9", "wma 128", "Folk", "USA", "-", "-"}},
        {QStringLiteral("Мумий Тролль  \\  Морская  \\  Концерт"),
         {"120,4", "ogg 160", QStringLiteral("Поп-рок"), "-", "-", "1997"}},
        {QStringLiteral("ДДТ  \\  Чёрным"), {"45,0", "96"}},
        {QStringLiteral("Звуки Му  \\  Простые вещи"), {"12,3"}},
        {QStringLiteral("Ёлка  \\  Сборник"), {"30,0", "-", "-", "-", "-"}},
        {QStringLiteral("Кино  \\  Чёрный альбом"),
         {"55,1", "192", QStringLiteral("Рок"), QStringLiteral("СССР"), "-", "1990"}},
    };
    const QVector<core::VideoRow> video{
        {QStringLiteral("Сталкер (1979).mkv"), {"1400", "1920x1080", "02:43:00", "H.264/AVC"}},
        {QStringLiteral("Брат & Брат 2.avi"), {"700,1", "720x576", "01:36:10", "XviD"}},
        {"trailer.mp4", {"12,4", "1280x720", "02:05", "H.264/AVC"}},
        {"notes.nfo", {"0", "0x0", "", ""}},
    };
    try {
        // The paths are printed only after both pages are saved, music first, one on each line. If
        // the second page fails, standard output stays empty although the first page is already on
        // disk.
        const QString musicPage = exports::saveMusicHtml(settings, music, true, true, arguments[2]);
        const QString videoPage = exports::saveVideoHtml(settings, video, true, arguments[2]);
        QTextStream(stdout) << musicPage << "\n" << videoPage << "\n";
    } catch (const core::CommandError &error) {
        QTextStream(stderr) << error.message() << "\n";
        return 1;
    }
    return 0;
}
