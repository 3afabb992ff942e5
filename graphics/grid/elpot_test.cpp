#include "graphics/grid/elpot.h"
