// The application descriptor: META-INF/TUVO/application.xml of the
// application directory, read for what the launch needs (the application's
// id, its content, the runtime version its namespace names, the initial
// window's settings). A small XML reader of our own: elements, attributes,
// text, CDATA, comments and the five entities; anything malformed is a
// refusal with a reason, never a crash.
#pragma once

#include <memory>
#include <string>

#include "player/core/PlatformNativeWindow.h"
#include <vector>

namespace tuvo {

struct XmlElement {
    std::string name;  // without a prefix
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the element's own character data, trimmed
    std::vector<std::unique_ptr<XmlElement>> children;

    const XmlElement* child(const char* name) const;
    // The trimmed text of a child, or empty.
    std::string childText(const char* name) const;
    const std::string* attribute(const char* name) const;
};

// Parses a document; null with a reason in error.
std::unique_ptr<XmlElement> parseXmlDocument(const std::string& text, std::string& error);

struct AppDescriptor {
    std::string namespaceUri;    // e.g. "http://ns.korvani.com/tuvo/application/51.1"
    std::string runtimeVersion;  // the version the namespace names ("51.1")
    std::string id;
    std::string filename;
    std::string versionNumber;
    std::string content;         // initialWindow/content
    std::string renderMode;      // initialWindow/renderMode
    // initialWindow/width and height in pixels (0 when not given or not a
    // positive whole number).
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    bool depthAndStencil = false;
    // initialWindow/systemChrome, transparent, minimizable, maximizable and
    // resizable (the render mode is renderMode's); names outside their
    // tables and flags other than "true" or "false" keep the defaults.
    WindowInitRecord initialWindow;
    bool hasInitialWindow = false;
    // <debug>true</debug>: the application runs in debug mode (error
    // messages with their texts, stack traces with files and lines).
    bool debug = false;
    // The application's icons (<icon><image16x16>icons/16.png</image16x16>
    // ... </icon>): the side in pixels and the path inside the application
    // directory, as the descriptor gives them (a path that leaves the
    // directory, absolute or through "..", is left out).
    std::vector<std::pair<int32_t, std::string>> icons;
    int32_t maxSwfMajorVersion = 51;
    std::unique_ptr<XmlElement> root;
    // The document as read (without a byte-order mark).
    std::string text;

    // The descriptor of an application directory; false with a reason.
    static bool read(const std::string& applicationDirectory, AppDescriptor& out, std::string& error);
    static bool parse(const std::string& text, AppDescriptor& out, std::string& error);
};

// The descriptor's path inside an application directory.
std::string descriptorPath(const std::string& applicationDirectory);

}  // namespace tuvo
