#pragma once
// Everything quelmoro-cli prints goes through here: its results through StandardOutput, so that a
// full disk, a size limit or /dev/full is reported instead of leaving a cut result behind a
// success status, and its lines on standard error (failures, statuses, the progress line).

#include "core/RowListModel.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace cli {

class StandardOutput {
public:
    // Writes all of `bytes` to standard output or throws the failure (a CommandFailure). A reader
    // that went away (a closed pipe) ends the program quietly, as the default SIGPIPE does.
    void write(std::string_view bytes);
    void write(const QByteArray &bytes) { write(std::string_view(bytes.constData(), size_t(bytes.size()))); }
    void write(const QString &text) { write(text.toUtf8()); }
};

// Writes all of `bytes` to the descriptor, going on after a signal; false, with errno set, when
// it cannot (0 when the descriptor takes nothing more).
bool writeAll(int descriptor, std::string_view bytes);

// One line on standard error. Nothing can be done when standard error itself fails.
void printErrorLine(const QString &line);

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped, the rest kept.
void appendJsonString(std::string &out, std::string_view text);

// One list row as one line: the name and the cells separated by tabs, or with `json` one
// {"name": ..., "cells": [...]} object.
QByteArray rowLine(const core::ListRow &row, bool json);

// Every row of the list in its order, written at once.
void writeRows(StandardOutput &out, const core::RowListModel &list, bool json);

} // namespace cli
