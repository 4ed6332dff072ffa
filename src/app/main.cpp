// The windowed program: the Qt backend of the window kit, no option read.
#include "app/program.h"

int main(int, char**) { return cellvane_main(); }
