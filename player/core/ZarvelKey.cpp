#include "player/core/ZarvelKey.h"

#include <cstdlib>
#include <cstring>

namespace tuvo {

int32_t ZarvelKey::charCode() const {
    if (!isSpecial)
        return key;
    switch (key) {
    case kKeyDelete:
        return 127;
    case kKeyBackspace:
    case kKeyEnter:
    case 32:
        return key;
    case kKeyTab:
        return 9;
    case kKeyEscape:
        return 27;
    default:
        return 0;
    }
}

int32_t specialKeyByName(const char* name) {
    static const struct {
        const char* name;
        int32_t key;
    } kNames[] = {
        {"left", kKeyLeft},         {"right", kKeyRight},   {"home", kKeyHome},       {"end", kKeyEnd},
        {"insert", kKeyInsert},     {"delete", kKeyDelete}, {"clear", kKeyClear},     {"backspace", kKeyBackspace},
        {"cut", kKeyCut},           {"copy", kKeyCopy},     {"paste", kKeyPaste},     {"selectall", kKeySelectAll},
        {"enter", kKeyEnter},       {"up", kKeyUp},         {"down", kKeyDown},       {"pageup", kKeyPageUp},
        {"pagedown", kKeyPageDown}, {"tab", kKeyTab},       {"escape", kKeyEscape},   {"menu", kKeyMenu},
        {"back", kKeyBack},
    };
    if (!name)
        return 0;
    for (const auto& n : kNames)
        if (std::strcmp(n.name, name) == 0)
            return n.key;
    if ((name[0] == 'f' || name[0] == 'F') && name[1] >= '1' && name[1] <= '9') {
        char* end = nullptr;
        long n = std::strtol(name + 1, &end, 10);
        if (*end == 0 && n >= 1 && n <= 15)
            return int32_t(kKeyF1 + n - 1);
    }
    return 0;
}

}  // namespace tuvo
