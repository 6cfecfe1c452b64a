// SPDX-License-Identifier: MIT
// The floor for the start-up benchmark: a program that only reads Refirm.ini
// from the working directory and looks up one key, as the silent run must at least do.

#include <cstdio>
#include <fstream>
#include <string>

int main() {
    std::ifstream file("Refirm.ini");
    std::string line;
    bool inConfig = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') inConfig = line == "[CONFIG]";
        if (inConfig && line.rfind("GUILEVEL=", 0) == 0)
            return std::stoi(line.substr(9)) == -1 ? 0 : 1;
    }
    return 2;
}
