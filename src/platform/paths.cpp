#include "platform/paths.h"

#include "platform/console.h"

namespace tabulon {

std::optional<std::string> compose_path(std::initializer_list<std::string_view> pieces) {
    std::string path;
    for (std::string_view piece : pieces) path += piece;
    if (path.size() > max_path_length) {
        print_message("path too long: " + path + ". Aborted\n");
        return std::nullopt;
    }
    return path;
}

}  // namespace tabulon
