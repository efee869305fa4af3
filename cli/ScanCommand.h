#pragma once

#include "cli/Commands.h"

// quelmoro-cli scan: the album scan of the window, printing the music rows.
extern const CliCommand kScanCommand;
