#pragma once
// Runs the built quelmoro-cli as a user would, in a Russian locale (the decimal comma of sizes).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CliRun {
    int exitCode = -1; // -1: did not finish, or crashed
    QByteArray out;
    QString err;

    QString text() const { return QString::fromUtf8(out); }
};

inline CliRun runCli(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    process.setProcessEnvironment(environment);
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
