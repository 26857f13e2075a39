#include "support/sitegenerator.h"
