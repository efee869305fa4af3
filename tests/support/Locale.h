#pragma once
// The Qt locale a test needs, whatever locale the run is in (every test runs in C.UTF-8 and in
// ru_RU.UTF-8): a pin sets it for its lifetime and puts the previous one back.

#include <QLocale>

#include <optional>

#include <gtest/gtest.h>

namespace testsupport {

class LocalePin {
public:
    explicit LocalePin(const QLocale &locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~LocalePin() { QLocale::setDefault(previous_); }
    LocalePin(const LocalePin &) = delete;
    LocalePin &operator=(const LocalePin &) = delete;

    static QLocale russian() { return QLocale(QLocale::Russian, QLocale::Russia); }

private:
    QLocale previous_;
};

// A fixture for tests of what the user's Russian locale decides: the decimal comma, case, collation.
class RussianLocale : public ::testing::Test {
protected:
    void SetUp() override { pin_.emplace(LocalePin::russian()); }
    void TearDown() override { pin_.reset(); }

private:
    std::optional<LocalePin> pin_;
};

} // namespace testsupport
