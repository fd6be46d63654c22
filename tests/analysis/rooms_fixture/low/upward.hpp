// A file of the lower room that reaches up: the check must name it.
#include "analysis/low/fine.hpp"
#include "analysis/high/top.hpp"
