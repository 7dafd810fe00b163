/* A layout value as a C caller may pass it: any int.  (In C++ an enumeration without a fixed
 * underlying type cannot be given a value outside its range, so the tests get one from here.) */
#include "rs204/rs204.h"

rs204_layout layout_from_c(int value);
rs204_layout layout_from_c(int value) { return (rs204_layout)value; }
