#pragma once
// Runs the built quelmoro-cli as a user would, in a Russian locale (the decimal comma of sizes).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

struct CliRun {
    int exitCode = -1; // -1: did not finish, or crashed
    QByteArray out;
    QString err;

    QString text() const { return QString::fromUtf8(out); }
};

// `prepare` may change the process before it starts: its folder, where standard output goes.
inline CliRun runCli(const QStringList &arguments, const std::function<void(QProcess &)> &prepare = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    process.setProcessEnvironment(environment);
    if (prepare)
        prepare(process);
    process.start(QStringLiteral(QUELMORO_APP_DIR "/quelmoro-cli"), arguments);
    CliRun run;
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "quelmoro-cli did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
