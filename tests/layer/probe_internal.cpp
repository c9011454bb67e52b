// Must not build as part of the program's unit or its executable.
#include "private/formwindow.h"
