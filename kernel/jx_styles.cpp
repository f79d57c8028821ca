// The kernel's parts of colours and display styles.
#include "host/jx_styles.h"

JxRgbColor::~JxRgbColor() {}

JxCategory1LineStyle::~JxCategory1LineStyle() {}
