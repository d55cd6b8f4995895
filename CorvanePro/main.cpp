#include "CorvanePro/Shell/Program.h"

int main(int argc, char** argv) { return corvane::runProgram(argc, argv, {}); }
