#include "util/helpers.h"
#include <gtest/gtest.h>
