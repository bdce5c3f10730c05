// tabulon_manual_page TEMPLATE OUTPUT: writes the manual page, TEMPLATE with its marker line
// ".\" @@OPTION LIST@@" replaced by the option list that the option table gives, so that the
// page lists every option the parser takes, in the order and with the words of "--help".
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/option_table.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tabulon_manual_page TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    if (!in && !in.eof()) {
        std::cerr << "tabulon_manual_page: " << argv[1] << " cannot be read\n";
        return 1;
    }
    std::string page = read.str();
    const std::string marker = ".\\\" @@OPTION LIST@@\n";
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) {
        std::cerr << "tabulon_manual_page: " << argv[1] << " has no line " << marker;
        return 1;
    }
    page.replace(at, marker.size(), tabulon::manual_options());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) {
        std::cerr << "tabulon_manual_page: " << argv[2] << " cannot be written\n";
        return 1;
    }
    return 0;
}
