#include "platform/linux/player/LinuxExtensions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/linux/player/AppDescriptor.h"
#include "platform/linux/port/ConfinedOpen.h"

namespace tuvo {

namespace {

// A single path component: not empty, no separator, not "." or "..".
bool plainName(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\0') == std::string::npos;
}

std::string extensionFolder(const std::string& id) { return "META-INF/TUVO/extensions/" + id; }

bool readBeneath(const std::string& root, const std::string& relative, std::string* out) {
    int fd = openBeneath(root.c_str(), relative.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(fd);
    if (n < 0)
        return false;
    *out = std::move(text);
    return true;
}

}  // namespace

LinuxExtensions::LinuxExtensions(const std::string& applicationDirectory, const std::string& descriptorText)
    : applicationDirectory_(applicationDirectory) {
    std::string error;
    std::unique_ptr<XmlElement> root = parseXmlDocument(descriptorText, error);
    const XmlElement* list = root ? root->child("extensions") : nullptr;
    if (!list)
        return;
    for (const auto& child : list->children) {
        if (child->name != "extensionID")
            continue;
        NativeExtensionEntry entry;
        std::string why;
        if (find(child->text))
            continue;
        if (readExtension(child->text, &entry, &why))
            entries_.push_back(std::move(entry));
        else
            problems_.push_back("extension \"" + child->text + "\": " + why);
    }
}

LinuxExtensions::~LinuxExtensions() {
    // The libraries stay loaded: code of theirs may still be on a stack
    // of the process's other threads, and unloading buys nothing here.
}

bool LinuxExtensions::readExtension(const std::string& id, NativeExtensionEntry* out, std::string* why) {
    if (!plainName(id)) {
        *why = "an id must be a plain name";
        return false;
    }
    std::string folder = extensionFolder(id);
    std::string text;
    if (!readBeneath(applicationDirectory_, folder + "/META-INF/TNE/extension.xml", &text)) {
        *why = "no readable " + folder + "/META-INF/TNE/extension.xml";
        return false;
    }
    std::string error;
    std::unique_ptr<XmlElement> root = parseXmlDocument(text, error);
    if (!root) {
        *why = "its descriptor is not well-formed (" + error + ")";
        return false;
    }
    if (root->childText("id") != id) {
        *why = "its descriptor is for another id";
        return false;
    }
    const XmlElement* chosen = nullptr;
    const XmlElement* platforms = root->child("platforms");
    for (const auto& p : platforms ? platforms->children : root->children) {
        if (p->name != "platform")
            continue;
        const std::string* name = p->attribute("name");
        if (name && *name == kPlatformName) {
            chosen = p.get();
            break;
        }
        if (name && *name == "default")
            chosen = p.get();
    }
    const XmlElement* deployment = chosen ? chosen->child("applicationDeployment") : nullptr;
    if (!deployment || deployment->childText("nativeLibrary").empty() || deployment->childText("initializer").empty()) {
        *why = "no native library or initializer for this platform";
        return false;
    }
    out->id = id;
    out->platform = *chosen->attribute("name");
    out->directory = applicationDirectory_ + "/" + folder;
    out->nativeLibrary = deployment->childText("nativeLibrary");
    out->initializer = deployment->childText("initializer");
    out->finalizer = deployment->childText("finalizer");
    out->descriptorText = text;
    if (!plainName(out->nativeLibrary)) {
        *why = "its native library must be a file of META-INF/TNE/" + out->platform;
        return false;
    }
    return true;
}

std::vector<std::string> LinuxExtensions::ids() {
    std::vector<std::string> out;
    for (const NativeExtensionEntry& e : entries_)
        out.push_back(e.id);
    return out;
}

const NativeExtensionEntry* LinuxExtensions::find(const std::string& id) {
    for (const NativeExtensionEntry& e : entries_)
        if (e.id == id)
            return &e;
    return nullptr;
}

void* LinuxExtensions::openLibrary(const NativeExtensionEntry& entry, std::string* error) {
    auto it = opened_.find(entry.id);
    if (it != opened_.end())
        return it->second;
    std::string relative = extensionFolder(entry.id) + "/META-INF/TNE/" + entry.platform + "/" + entry.nativeLibrary;
    int fd = openBeneath(applicationDirectory_.c_str(), relative.c_str(), O_RDONLY);
    if (fd < 0) {
        *error = "the library " + relative + " cannot be opened inside the application's folder";
        return nullptr;
    }
    // The loader opens the descriptor's file itself, so the file loaded is
    // the one resolved above whatever the path's links do meanwhile.
    std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (!handle) {
        const char* why = dlerror();
        *error = std::string("the library ") + relative + " cannot be loaded: " + (why ? why : "unknown error");
        return nullptr;
    }
    opened_[entry.id] = handle;
    return handle;
}

void* LinuxExtensions::symbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

}  // namespace tuvo
