#include "namesakes.h"

std::vector<Namesakes::Use> Namesakes::UsesOfTheOtherFile() { return Uses(); }
