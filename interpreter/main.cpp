#include <iostream>
#include <string>
#include <vector>

#include "interpreter/command.h"

int main(int argc, char** argv) { return qm::run_interpreter(std::vector<std::string>(argv + 1, argv + argc), std::cout); }
