#pragma once
// What a command made of a failure it was driven into: whether it reported one (the error every
// command throws, core::CommandError), and the text it gave.

#include "core/Errors.h"

#include <QString>

#include <functional>

namespace testsupport {

struct Outcome {
    bool reported = false;
    QString text;
};

// Runs the command; its error, if it throws one, as an outcome.
inline Outcome caught(const std::function<void()> &command)
{
    try {
        command();
    } catch (const core::CommandError &error) {
        return {true, error.message()};
    }
    return {};
}

} // namespace testsupport
