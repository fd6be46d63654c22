// A higher room may include a lower one.
#include "analysis/low/fine.hpp"
