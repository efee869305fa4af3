// The window's scan on a slow share with the read-ahead threads on: closing the window while a
// thread is stuck on a share that stopped answering ends the scan at once, and a scan that finds
// no descriptor left says so in the error box after the rows read.

#include "tests/app/WindowFixture.h"

#include "tests/support/AudioFiles.h"
#include "tests/support/Locale.h"
#include "tests/support/ScanTree.h"
#include "tests/support/SlowShare.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <sys/resource.h>

using testsupport::kMB;
using testsupport::SlowShare;
using testsupport::Tree;

namespace {

class ShareWindow : public WindowTest {
protected:
    testsupport::LocalePin locale_{testsupport::LocalePin::russian()};

    void mount(const QString &stall = {})
    {
        mountPoint = work.filePath(QStringLiteral("share"));
        stalled = work.filePath(QStringLiteral("stalled"));
        share = std::make_unique<SlowShare>(QString::fromStdString(tree.root().native()), mountPoint, stall, stalled);
        ASSERT_TRUE(share->mounted());
    }
    void clickScan() { control<QPushButton>("addMusicButton")->click(); }

    // Ends the share's server when the scan has not come back by `patience` after finished() is
    // armed, so that a scan waiting for a request never answered fails the test, not hangs it.
    class Watchdog {
    public:
        Watchdog(const SlowShare &share, std::chrono::seconds patience)
            : thread_([this, server = share.serverProcess(), patience] {
                  if (done_.get_future().wait_for(patience) == std::future_status::timeout)
                      ::kill(static_cast<pid_t>(server), SIGKILL);
              })
        {
        }
        ~Watchdog()
        {
            done_.set_value();
            thread_.join();
        }

    private:
        std::promise<void> done_;
        std::thread thread_;
    };

    Tree tree;
    QTemporaryDir work;
    QString mountPoint;
    QString stalled;
    std::unique_ptr<SlowShare> share;
};

} // namespace

TEST_F(ShareWindow, ClosingWhileAThreadIsStuckEndsTheScanAndCloses)
{
    for (int a = 0; a < 40; ++a)
        tree.file("G/A" + std::to_string(100 + a) + "/pad.bin", 11 * kMB);
    tree.file("G/Stuck/pad.bin", 11 * kMB);
    tree.file("G/Z/pad.bin", 11 * kMB);
    mount(QStringLiteral("Stuck"));
    app::MainWindow &window = open();
    QElapsedTimer sinceClose;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!QFileInfo::exists(stalled))
            return;
        closer.stop();
        // The scan waits for the stuck folder now.
        QTimer::singleShot(300, [&] {
            sinceClose.start();
            window.close();
        });
    });
    closer.start(5);
    ui.folders << mountPoint;
    {
        const Watchdog watchdog(*share, std::chrono::seconds(15));
        clickScan();
    }
    ASSERT_TRUE(sinceClose.isValid()) << "no thread came to the stuck folder";
    EXPECT_LT(sinceClose.elapsed(), 5000) << "the scan waited for the stuck thread";
    for (int i = 0; i < 10 && window.isVisible(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_LT(shownRows("musicListView").size(), 41);
    EXPECT_TRUE(ui.texts("critical").isEmpty()) << ui.texts("critical").join('\n').toStdString();
    // The thread left behind still waits; the server's end fails its request, as an unmount
    // alone would not.
    ::kill(static_cast<pid_t>(share->serverProcess()), SIGKILL);
}

TEST_F(ShareWindow, NoDescriptorLeftIsShownInTheErrorBoxAfterTheRowsRead)
{
    constexpr int kAlbums = 300;
    const scan::Path first = tree.path("G/A100/01.mp3");
    ASSERT_TRUE(testsupport::makeMp3(first, {.genre = "Rock"}));
    for (int a = 0; a < kAlbums; ++a) {
        const std::string album = "G/A" + std::to_string(100 + a);
        tree.file(album + "/pad.bin", 11 * kMB);
        if (a > 0)
            std::filesystem::copy_file(first, tree.path(album + "/01.mp3"));
    }
    mount();
    app::MainWindow &window = open();
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Restores the limit whatever the test does after lowering it.
    struct Restored {
        ~Restored() { ::setrlimit(RLIMIT_NOFILE, &limit); }
        const struct rlimit &limit;
    } restored{before};
    // Well into the scan (the threads run after the first few slow reads), the limit drops below
    // the descriptors the program has open: no open can succeed, whatever the threads give back.
    bool lowered = false;
    QTimer lowerer;
    QObject::connect(&lowerer, &QTimer::timeout, [&] {
        const QRegularExpressionMatch album = QRegularExpression(QStringLiteral("^ /.*/G/A(\\d+)$")).match(window.statusText()); // read, not walked
        if (!album.hasMatch() || album.captured(1).toInt() < 150)
            return;
        lowerer.stop();
        struct rlimit few = before;
        few.rlim_cur = 3;
        lowered = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
    });
    lowerer.start(0);
    ui.folders << mountPoint;
    {
        const Watchdog watchdog(*share, std::chrono::seconds(60));
        clickScan();
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(lowered);

    const QStringList errors = ui.texts("critical");
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains(mountPoint + u'/')) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(": открыто слишком много файлов"))) << errors[0].toStdString();
    // The albums read before it, whole and in order, none after.
    const QStringList rows = shownRows("musicListView");
    EXPECT_GE(rows.size(), 40);
    EXPECT_LT(rows.size(), kAlbums);
    for (int r = 0; r < rows.size(); ++r)
        EXPECT_TRUE(rows[r].startsWith(QStringLiteral("G  \\  A%1|").arg(100 + r)) && rows[r].endsWith("|192|Rock|-"))
            << rows[r].toStdString();
    EXPECT_TRUE(control<QPushButton>("addMusicButton")->isEnabled());
}
