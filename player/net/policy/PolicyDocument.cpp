// Reading a cross-domain policy document into a record's rules, and the
// meta-policies that site-control elements and response headers set.
#include <strings.h>

#include <cstring>
#include <memory>

#include "player/base/ParsedIPAddress.h"
#include "player/base/XmlTokenizer.h"
#include "player/net/policy/PolicyFileCache.h"

namespace tuvo {

namespace {

// The reader compares element names with ==, so letter case counts and "Allow-Access-From" is
// handled as an unknown element. kRoot serves both as the required outermost element and as a name
// refused anywhere directly inside it.
constexpr const char* kRoot = "cross-domain-policy";
constexpr const char* kAccessRule = "allow-access-from";
constexpr const char* kHeaderRule = "allow-http-request-headers-from";

// finalUrl is empty until a location is set after setUrl(), so messages fall back to the requested
// URL. The result is a reference into the record and lives no longer than it.
const std::string& locationOf(const PolicyFile& file) { return file.finalUrl.empty() ? file.url : file.finalUrl; }

// A record without a cache drops its messages silently, so callers need no check of their own.
void report(PolicyFile& file, int32_t kind, int32_t id, std::vector<std::string> arguments) {
    if (PolicyFileCache* cache = file.cache())
        cache->logPolicyFileMessage(kind, id, std::move(arguments));
}

// A byte-order mark followed only by blanks.
bool isBomAndWhiteSpace(const std::string& text) {
    size_t mark = 0;
    // The three-byte mark and the two-byte ones differ in length, and mark remembers where the
    // blanks must begin. A zero mark means none was found: plain text in front of the root is then
    // an error for the callers.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        mark = 3;
    else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)
        mark = 2;
    if (!mark)
        return false;
    for (size_t i = mark; i < text.size(); ++i)
        if (std::strchr("\t\n\r ", text[i]) == nullptr)
            return false;
    return true;
}

// The document's tokens as the reader tells them apart: an element is a
// start tag, an end tag (its name written after a "/") or an empty one.
enum class Kind : uint8_t { Start, End, Empty, Text, CData, Declaration, Doctype };

Kind kindOf(const XmlTag& t) {
    switch (t.type) {
    case XmlTag::kElement:
        // The slash is tested before the empty flag, so a name that starts with "/" counts as an
        // end tag whatever the flag says. Types not listed below fall to Text, which
        // readDocument() refuses inside the root.
        return !t.text.empty() && t.text[0] == '/' ? Kind::End : t.empty ? Kind::Empty : Kind::Start;
    case XmlTag::kCData: return Kind::CData;
    case XmlTag::kXmlDeclaration: return Kind::Declaration;
    case XmlTag::kDoctype: return Kind::Doctype;
    default: return Kind::Text;
    }
}

// An element's name (an end tag's without its "/").
std::string nameOf(const XmlTag& t) { return kindOf(t) == Kind::End ? t.text.substr(1) : t.text; }

// An attribute named exactly so (letter case matters here), the first of
// that name in the document; null when absent.
const std::string* attributeOf(const XmlTag& t, const char* name) {
    // The list is walked from the back because its last match is the one written first in the
    // document. The pointer returned points into the tag, so it must be used before the tag is
    // filled again.
    for (auto a = t.attributes.rbegin(); a != t.attributes.rend(); ++a)
        if (a->name == name)
            return &a->value;
    return nullptr;
}

// The document as a policy file is read: the rules of SWF version 6, the
// blanks between tags left out.
void startDocument(XmlTokenizer& tokenizer, const char* text) { tokenizer.setSource(text, 6, false, false, true); }

// Skips the content of an unknown element whose start tag was just read,
// up to its end tag; false when the document breaks inside it. Nested
// elements are skipped the same way (a stack of names, not the native
// stack).
bool skipUnknownElement(XmlTokenizer& tokenizer, const std::string& name) {
    // The stack starts with the element already opened, and the loop ends when that one is popped.
    // With name "x" and content <a><b/></a></x> the stack goes [x], [x, a], stays so for b, then
    // [x], then empty, and the result is true.
    std::vector<std::string> open{name};
    XmlTag t;
    while (!open.empty()) {
        // The end of the text is a failure here too, since at least one element is still open.
        if (tokenizer.next(t) != XmlTokenizer::kToken)
            return false;
        switch (kindOf(t)) {
        case Kind::Start:
            open.push_back(t.text);
            break;
        case Kind::End:
            // An end tag must match the innermost open element, so <a><b></a></b> fails at </a>.
            if (nameOf(t) != open.back())
                return false;
            open.pop_back();
            break;
        case Kind::Declaration:
        case Kind::Doctype:
            return false;
        // Text, CDATA and empty elements are accepted inside an unknown element, though
        // readDocument() refuses the first two directly under the root.
        default:
            break;
        }
    }
    return true;
}

// A tls-required element in a plain socket policy: the same location is
// asked again over TLS.
void requireTls(PolicyFile& file) {
    // A record without a cache has no list to put the new request in, so nothing is done.
    PolicyFileCache* cache = file.cache();
    if (!cache)
        return;
    auto record = std::make_unique<PolicyFile>(cache, file.realm(), true);
    record->setSocketLocation("tls" + file.url.substr(3), file.host, file.port, file.address);
    record->isExplicit = file.isExplicit;
    // The new record inherits isExplicit, and the timeout is enabled just for records that were
    // not asked for explicitly. Ownership then moves to the cache.
    record->timeoutEnabled = !file.isExplicit;
    cache->pushRecord(std::move(record));
}

// Makes one pass over the tokens and applies each element as it is met, so a false result can
// leave some rules in the record for parseCrossDomainPolicy() to clear. A meta-policy or a TLS
// record made on the way is not undone.
bool readDocument(PolicyFile& file, const char* text) {
    XmlTokenizer tokenizer;
    startDocument(tokenizer, text);
    XmlTag t;
    Kind kind;
    // Before the root: an optional byte-order mark, declarations.
    for (bool first = true;; first = false) {
        if (tokenizer.next(t) != XmlTokenizer::kToken)
            return false;
        kind = kindOf(t);
        // The mark is accepted as the very first token and nowhere else; after the continue, first
        // is false and any text fails the root test below.
        if (first && kind == Kind::Text && isBomAndWhiteSpace(t.text))
            continue;
        if (kind == Kind::Declaration || kind == Kind::Doctype)
            continue;
        if ((kind != Kind::Start && kind != Kind::Empty) || t.text != kRoot)
            return false;
        break;
    }
    // An empty root, <cross-domain-policy/>, is already closed and makes a valid document with no
    // rules.
    bool rootClosed = kind == Kind::Empty;
    bool siteControlSeen = false;
    std::string openRule;  // the rule element whose end tag is due
    for (;;) {
        XmlTokenizer::Result r = tokenizer.next(t);
        // Running out of text is success once the root has been closed; before that the document
        // was cut short.
        if (r == XmlTokenizer::kEnd)
            return rootClosed && openRule.empty();
        if (r != XmlTokenizer::kToken)
            return false;
        kind = kindOf(t);
        if (rootClosed) {
            // Nothing but blanks and comments after the root.
            if (kind != Kind::Declaration && kind != Kind::Doctype)
                return false;
            continue;
        }
        // Blanks between tags are left out by the tokenizer's settings, so text that arrives here
        // is real content and breaks the document.
        if (kind == Kind::Declaration || kind == Kind::Doctype || kind == Kind::CData || kind == Kind::Text)
            return false;
        std::string name = nameOf(t);
        bool isRuleName = name == kAccessRule || name == kHeaderRule || name == "site-control";
        // A rule written as a start tag, such as <allow-access-from domain="*">, stays open until
        // its own end tag. Until then unknown elements are skipped, while another rule, a
        // site-control or a second root makes the document invalid.
        if (!openRule.empty()) {
            if (kind == Kind::End) {
                if (name != openRule)
                    return false;
                openRule.clear();
            } else if (isRuleName || name == kRoot) {
                return false;
            } else if (kind == Kind::Start && !skipUnknownElement(tokenizer, name)) {
                return false;
            }
            continue;
        }
        // End tags of rules are handled above and those of unknown elements inside
        // skipUnknownElement(), so the root's is the one end tag that can rightly arrive here.
        if (kind == Kind::End) {
            if (name != kRoot)
                return false;
            rootClosed = true;
            continue;
        }
        if (name == kRoot)
            return false;
        if (name == "site-control") {
            // site-control must be written as an empty element and at most once; a start and end
            // tag pair fails the whole document.
            if (kind != Kind::Empty || siteControlSeen)
                return false;
            siteControlSeen = true;
            parseMetaPolicy(file, attributeOf(t, "permitted-cross-domain-policies"));
            continue;
        }
        if (name == kAccessRule || name == kHeaderRule) {
            bool header = name == kHeaderRule;
            const std::string* domain = attributeOf(t, "domain");
            // A refused entry costs a warning and no more: reading goes on and the other entries
            // stand. Headers are passed for header rules alone, so that attribute has no effect on
            // an access rule.
            if (!acceptPolicyEntry(file, header ? kPolicyHeaderRules : kPolicyAccessRules, domain,
                                   attributeOf(t, "secure"), header ? attributeOf(t, "headers") : nullptr,
                                   attributeOf(t, "to-ports")))
                report(file, kPolicyMessageWarning, kMsgBadAllow, {name, domain ? *domain : "", locationOf(file)});
            // This is set even when the entry was refused, because its end tag still follows and
            // would otherwise be taken for a stray one.
            if (kind == Kind::Start)
                openRule = name;
            continue;
        }
        // The prefix test keeps a policy already fetched over TLS from asking for itself again;
        // there, and in URL policies, the element is skipped as unknown. The false result drops
        // the plain answer's rules, so that they grant nothing while the TLS request is pending.
        if (name == "tls-required" && file.isSocket && strncasecmp(file.url.c_str(), "tlssocket://", 12) != 0) {
            requireTls(file);
            return false;
        }
        if (kind == Kind::Start && !skipUnknownElement(tokenizer, name))
            return false;
    }
}

}  // namespace

// All or nothing: the old rules go before reading, and those gathered up to an error go after it.
// A record thus holds the rules of one complete document or none.
bool parseCrossDomainPolicy(PolicyFile& file, const char* text) {
    file.accessRules.clear();
    file.headerRules.clear();
    if (readDocument(file, text))
        return true;
    file.accessRules.clear();
    file.headerRules.clear();
    return false;
}

// Tells early whether incoming text can still be a policy. True means that the root was found or
// that the text ended too soon to say, so it does not mean the document is valid;
// parseCrossDomainPolicy() decides that.
bool startsWithPolicyRoot(const char* text, size_t length) {
    // The text read so far, NUL-terminated (it may hold a NUL of its own,
    // where the document then ends).
    std::string read(text ? text : "", text ? length : 0);
    XmlTokenizer tokenizer;
    startDocument(tokenizer, read.c_str());
    XmlTag t;
    for (bool first = true;; first = false) {
        XmlTokenizer::Result r = tokenizer.next(t);
        // The text ends before it tells: more of it may yet.
        if (r == XmlTokenizer::kEnd || (r != XmlTokenizer::kToken && tokenizer.stoppedAtEnd()))
            return true;
        if (r != XmlTokenizer::kToken)
            return false;
        Kind kind = kindOf(t);
        if (first && kind == Kind::Text && isBomAndWhiteSpace(t.text))
            continue;
        if (kind == Kind::Declaration || kind == Kind::Doctype)
            continue;
        // The first token after the mark and declarations settles the answer: <html> gives false
        // at once.
        return (kind == Kind::Start || kind == Kind::Empty) && t.text == kRoot;
    }
}

// Checks one rule's attributes and appends the rule as the last step, so a false result leaves
// both rule lists as they were. The attribute pointers may be null for absent ones, but a missing
// domain refuses the entry.
bool acceptPolicyEntry(PolicyFile& file, int32_t which, const std::string* domain, const std::string* secure,
                       const std::string* headers, const std::string* toPorts) {
    if (!domain)
        return false;
    int32_t scheme = file.schemeKind();
    if (secure) {
        // On a socket policy the attribute draws a warning unless the address is local, and its
        // value still counts. On a URL policy not served over HTTPS it is reported and then
        // ignored, so even a malformed value does no harm to the entry there.
        if (file.isSocket) {
            if (!file.isLocalAddress())
                report(file, kPolicyMessageWarning, kMsgSocketSecureAttribute, {locationOf(file), file.host});
        } else if (scheme != kPolicySchemeHttps) {
            report(file, kPolicyMessageWarning, kMsgBadSecureAttribute, {locationOf(file)});
            secure = nullptr;
        }
    }
    PolicyEntry entry;
    // Without a usable value the scheme decides: an HTTPS policy refuses insecure requesters, the
    // others admit them. For HTTPS, secure="false" is what opens the entry to them; a value other
    // than the three known words refuses the entry.
    if (!secure || policyEqualsNoCase(*secure, "default"))
        entry.allowInsecure = scheme != kPolicySchemeHttps;
    else if (policyEqualsNoCase(*secure, "true"))
        entry.allowInsecure = false;
    else if (policyEqualsNoCase(*secure, "false"))
        entry.allowInsecure = true;
    else
        return false;
    if (which == kPolicyHeaderRules && (!headers || !parseHeaderNameList(*headers, entry.headerNames)))
        return false;
    if (file.isSocket) {
        std::vector<std::string> dropped;
        // The flag says whether the policy came from a port below 1024, the same boundary
        // PolicyFile::allows() applies to requests. Each dropped range is reported, and the entry
        // survives if at least one range is left.
        entry.portRanges = parsePortRanges(toPorts ? *toPorts : std::string(), file.port < 1024, &dropped);
        for (const std::string& range : dropped)
            report(file, kPolicyMessageWarning, kMsgBadPortSpec, {range, locationOf(file)});
        if (entry.portRanges.empty())
            return false;
    }
    const std::string& d = *domain;
    // For "*.example.com" the part after "*." is checked as a host, and the size test makes sure
    // there is such a part. These forms are stored as written.
    if (d == "*" || (d.size() > 2 && d[0] == '*' && d[1] == '.' && isPolicyHostPattern(d.substr(2))) ||
        isPolicyHostPattern(d)) {
        entry.domain = d;
    } else {
        ParsedIPAddress address;
        // An IP literal may come with or without brackets. Its normalized text is stored rather
        // than the author's spelling, so that equal addresses have equal texts.
        if (!address.parse(d.c_str(), ParsedIPAddress::Brackets::Required) &&
            !address.parse(d.c_str(), ParsedIPAddress::Brackets::Forbidden))
            return false;
        entry.domain = address.toText().c_str();
    }
    (which == kPolicyHeaderRules ? file.headerRules : file.accessRules).push_back(std::move(entry));
    return true;
}

void parseMetaPolicy(PolicyFile& file, const std::string* value) {
    // A site-control element has force in a master policy alone; elsewhere it is reported and the
    // document's rules are still read.
    if (!file.isMaster) {
        report(file, kPolicyMessageWarning, kMsgSiteControlNonMaster, {locationOf(file)});
        return;
    }
    if (!value)
        return;
    int32_t scheme = file.schemeKind();
    int32_t kind;
    const std::string& v = *value;
    // Words are matched with exact case here, while parseMetaPolicyHeader() ignores case.
    if (v == "all") {
        kind = kMetaPolicyAll;
    } else if (v == "master-only") {
        kind = kMetaPolicyMasterOnly;
    } else if (v == "none") {
        kind = kMetaPolicyNone;
    } else if (v == "by-content-type") {
        // Choosing by content type needs a response that carries one, hence HTTP or HTTPS.
        if (scheme != kPolicySchemeHttp && scheme != kPolicySchemeHttps) {
            report(file, kPolicyMessageError, kMsgMetaPolicyBadByType, {locationOf(file)});
            return;
        }
        kind = kMetaPolicyByContentType;
    } else if (v == "by-ftp-filename") {
        if (scheme != kPolicySchemeFtp) {
            report(file, kPolicyMessageError, kMsgMetaPolicyBadByFtp, {locationOf(file)});
            return;
        }
        kind = kMetaPolicyByFtpFilename;
    } else if (v == "none-this-response") {
        report(file, kPolicyMessageError, kMsgMetaPolicyBadThisResponse, {locationOf(file)});
        return;
    } else {
        report(file, kPolicyMessageError, kMsgMetaPolicyFileUnknown, {locationOf(file), v});
        return;
    }
    PolicyRealm* realm = file.realm();
    if (!realm)
        return;
    // The document fills the setting when it is still unset and does not override an earlier one.
    // If a header said "none" and the file says "all", "none" stays and the difference is
    // reported; an equal choice passes silently.
    MetaPolicy& pair = file.isSocket ? realm->socket : realm->url;
    if (pair.source == kMetaSourceUnset) {
        pair.kind = kind;
        pair.source = kMetaSourceMasterFile;
    } else if (pair.source == kMetaSourceHeader && pair.kind != kind) {
        report(file, kPolicyMessageError, kMsgMetaPolicyFilePrevious, {v, locationOf(file), metaPolicyName(pair.kind)});
    }
}

// Reads a comma-separated header into one choice for the realm's URL setting. noneThisResponse is
// set to true when that word occurs and is otherwise left alone, so the caller must give it a
// starting value.
void parseMetaPolicyHeader(PolicyFile& file, const std::string& value, bool& noneThisResponse) {
    int32_t choice = 0;
    std::string firstWord;
    bool conflict = false, ftp = false, unknown = false;
    for (size_t at = 0; at < value.size();) {
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t' || value[at] == ','))
            at++;
        if (at >= value.size())
            break;
        size_t comma = value.find(',', at);
        std::string word = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // The position is left on the comma, which the skipping loop passes next time. In "all,
        // none" the words start at 0 and 5.
        at = comma == std::string::npos ? value.size() : comma;
        int32_t kind = policyEqualsNoCase(word, "all")               ? kMetaPolicyAll
                       : policyEqualsNoCase(word, "by-content-type") ? kMetaPolicyByContentType
                       : policyEqualsNoCase(word, "master-only")     ? kMetaPolicyMasterOnly
                       : policyEqualsNoCase(word, "none")            ? kMetaPolicyNone
                                                               : 0;
        if (policyEqualsNoCase(word, "none-this-response")) {
            noneThisResponse = true;
        } else if (kind) {
            // Zero stands for no choice yet. Of several different kinds the one with the greatest
            // constant wins, whatever their order in the header, so the order of the constants
            // matters here.
            if (choice && kind != choice)
                conflict = true;
            if (kind > choice)
                choice = kind;
        } else if (policyEqualsNoCase(word, "by-ftp-filename")) {
            ftp = true;
        } else {
            unknown = true;
        }
    }
    const std::string& location = locationOf(file);
    // The flags gather what was seen, so each problem is reported once per header however many
    // words caused it.
    if (unknown)
        report(file, kPolicyMessageError, kMsgMetaPolicyHeaderUnknown, {location, value});
    if (ftp)
        report(file, kPolicyMessageError, kMsgMetaPolicyHeaderFtp, {location});
    if (conflict)
        report(file, kPolicyMessageError, kMsgMetaPolicyHeaderConflict, {location, value});
    PolicyRealm* realm = file.realm();
    if (!choice || !realm)
        return;
    MetaPolicy& pair = realm->url;
    // An equal choice still changes the source to the header, so that a later header is weighed
    // against it as one.
    if (pair.source == kMetaSourceUnset || pair.kind == choice) {
        pair.kind = choice;
        pair.source = kMetaSourceHeader;
        return;
    }
    // The old name is taken before the setting changes, since the message below must show it.
    std::string previous = metaPolicyName(pair.kind);
    // A header replaces a setting from another source whatever its kind, but one from an earlier
    // header just when the new constant is greater. The mismatch is reported in either case.
    if (pair.source != kMetaSourceHeader || choice >= pair.kind) {
        pair.kind = choice;
        pair.source = kMetaSourceHeader;
    }
    report(file, kPolicyMessageError, kMsgMetaPolicyHeaderPrevious, {value, location, previous});
}

}  // namespace tuvo
