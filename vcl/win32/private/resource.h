/* The program's resources, shared by the resource script and the layer. */
#pragma once

/* The first icon is the one Explorer shows for the program. */
#define GALVORIN_ICON 1
