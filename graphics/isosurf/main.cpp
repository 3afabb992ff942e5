// isosurf: the graphics back end of a job (see isosurf.h).
#include "graphics/isosurf/isosurf.h"

int main(int argc, char** argv) { ov::graphics::graphics_main(argc, argv); }
