#pragma once
// Runs the built quelmoro-cli as a user would, by default in a Russian locale (the decimal comma
// of sizes). The locale must exist for the C library (the test main points LOCPATH at the
// build's locales), or the tool would quietly run in the C locale.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include <locale.h>

namespace testsupport {

// The built tool, next to the program as the build lays it out.
inline QString cliProgram()
{
    return QStringLiteral(QUELMORO_APP_DIR "/quelmoro-cli");
}

// A settings file for --settings, which must exist: made empty (every key at its default) unless
// it is there already. Returns the path.
inline QString settingsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::Append))
        ADD_FAILURE() << "cannot make " << path.toStdString() << ": " << file.errorString().toStdString();
    return path;
}

struct CliRun {
    int exitCode = -1; // -1: did not finish, or crashed
    QByteArray out;
    QString err;

    QString text() const { return QString::fromUtf8(out); }
};

// `prepare` may change the process before it starts: its program (a copy of the tool elsewhere),
// its folder, where standard output goes.
inline CliRun runCli(const QStringList &arguments, const QString &localeName = QStringLiteral("ru_RU.UTF-8"),
                     const std::function<void(QProcess &)> &prepare = {})
{
    if (locale_t available = newlocale(LC_ALL_MASK, localeName.toUtf8().constData(), locale_t{}))
        freelocale(available);
    else
        ADD_FAILURE() << "the locale " << localeName.toStdString() << " is not available";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), localeName);
    environment.insert(QStringLiteral("LANG"), localeName);
    process.setProcessEnvironment(environment);
    process.setProgram(cliProgram());
    process.setArguments(arguments);
    if (prepare)
        prepare(process);
    process.start();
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

} // namespace testsupport
