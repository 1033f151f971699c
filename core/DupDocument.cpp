#include "core/DupDocument.h"
