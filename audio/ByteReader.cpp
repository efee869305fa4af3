#include "audio/ByteReader.h"
