#pragma once
// The genre and country base options of `quelmoro-cli scan`:
//   --fill-genre unfilled|all     --genre-base FILE        --save-genre-base FILE
//   --fill-country unfilled|all   --country-base FILE      --save-country-base FILE

#include "base/AfterScan.h"

#include <QString>
#include <QStringList>

// For the command's usage text.
extern const char kBaseOptionsUsage[];

bool isBaseOption(const QString &argument);
// Takes the base option at arguments[i] and its value into `steps`, moving `i` to the value.
// False, with `error` set, when the value is missing or not one the option takes.
bool takeBaseOption(const QStringList &arguments, int &i, base::AfterScanSteps &steps, QString &error);
