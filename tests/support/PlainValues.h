#pragma once

#include "ParameterLayout.h"

using tessavore::parameters::setPlainValue;
