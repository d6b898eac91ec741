// DNSResolver against python's socket module on the same system resolver:
// a host's IPv4 and IPv6 addresses and the name of an address, answered
// off the frame loop; record kinds the system resolver does not answer; a
// name with a NUL, which finds nothing (its part before the NUL is not
// looked up).
#include <gtest/gtest.h>

#include <string>

#include "player/api/net/tests/ScriptSocketTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;

class DNSResolverThread : public testing::ScriptSocketHost {};

// The resolver is stored on URLRequestHeader.prototype so that the later app() scripts can start
// more lookups on the same object, with its listeners still attached.
TEST_F(DNSResolverThread, AnswersAsPythonsResolverDoes) {
    // Python prints one line for each question: the IPv4 addresses of localhost, its IPv6
    // addresses, and the name of 127.0.0.1. Repeated addresses are dropped and the rest joined by
    // commas in the order the system gives them. That order matters, because the lists are
    // compared as text. A family without addresses reads "none".
    Lines python = testing::runPython(
        "import socket\n"
        "def addresses(family):\n"
        "    seen = []\n"
        "    try:\n"
        "        for a in socket.getaddrinfo(\"localhost\", None, family, socket.SOCK_STREAM):\n"
        "            if a[4][0] not in seen: seen.append(a[4][0])\n"
        "    except OSError:\n"
        "        pass\n"
        "    return \",\".join(seen) or \"none\"\n"
        "print(addresses(socket.AF_INET))\n"
        "print(addresses(socket.AF_INET6))\n"
        "print(socket.getnameinfo((\"127.0.0.1\", 0), socket.NI_NAMEREQD)[0])\n",
        "");
    ASSERT_EQ(python.size(), 3u);
    // Both "error" lines come before "asked", so an unsupported record kind (2014) and the name
    // with a NUL (0) are reported during the lookup call itself. The plain A lookup leaves no line
    // here; its answer is collected by the next serve. A class that is no record kind throws
    // ArgumentError 2004, and a null host throws 2007.
    EXPECT_EQ(app("import zarvel.net.dns.*;\n"
                  "var r:DNSResolver = new DNSResolver();\n"
                  "r.addEventListener('lookup', function(e:DNSResolverEvent):void {\n"
                  "  var list:Array = [];\n"
                  "  for each (var x:ResourceRecord in e.resourceRecords)\n"
                  "    list.push(x is PTRRecord ? PTRRecord(x).ptrdName : x is ARecord ? ARecord(x).address\n"
                  "                                                    : AAAARecord(x).address);\n"
                  "  trace(e.host, e.resourceRecords[0] is ARecord ? 'A' : e.resourceRecords[0] is AAAARecord ? 'AAAA' : 'PTR',\n"
                  "        list.join(','));\n"
                  "});\n"
                  "r.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); });\n"
                  "trace(DNSResolver.isSupported);\n"
                  "r.lookup('localhost', ARecord);\n"
                  "r.lookup('localhost', MXRecord);\n"
                  "r.lookup('localhost\\u0000.example', ARecord);\n"
                  "trace('asked');\n"
                  "try { r.lookup('localhost', String); } catch (e:Error) { trace(e is ArgumentError, e.errorID); }\n"
                  "try { r.lookup(null, ARecord); } catch (e:Error) { trace(e.errorID); }\n"
                  "URLRequestHeader.prototype.keep = r;\n"),
              (Lines{"true", "error 2014", "error 0", "asked", "true 2004", "2007"}));
    // This needs a system where localhost has an IPv4 address: with python[0] as "none" the
    // expected line could not match.
    EXPECT_EQ(serve("localhost A "), (Lines{"localhost A " + python[0]}));
    app("URLRequestHeader.prototype.keep.lookup('localhost', zarvel.net.dns.AAAARecord);");
    // On a machine without an IPv6 localhost, python says "none" and the resolver must report
    // error 0. With "::1" the expected line is "localhost AAAA ::1".
    EXPECT_EQ(serve(python[1] == "none" ? "error" : "localhost"),
              (Lines{python[1] == "none" ? "error 0" : "localhost AAAA " + python[1]}));
    // For a PTR lookup the address goes in as the host text, and the event's host gives back that
    // same text.
    app("URLRequestHeader.prototype.keep.lookup('127.0.0.1', zarvel.net.dns.PTRRecord);");
    EXPECT_EQ(serve("127.0.0.1"), (Lines{"127.0.0.1 PTR " + python[2]}));
}

TEST_F(DNSResolverThread, TheInterfaceListIsNotSupported) {
    // A new address or interface reads -1 for its unknown numbers, and ipVersion takes any text
    // without a check. Constructing NetworkInfo from script throws ArgumentError 2012.
    EXPECT_EQ(app("var a:InterfaceAddress = new InterfaceAddress(); var n:NetworkInterface = new NetworkInterface();\n"
                  "trace(a.prefixLength, a.ipVersion, n.mtu, n.active, n.addresses, NetworkInfo.isSupported,\n"
                  "      NetworkInfo.networkInfo, NetworkInfo.permissionStatus);\n"
                  "a.ipVersion = 'any text'; trace(a.ipVersion, IPVersion.IPV6);\n"
                  "try { new NetworkInfo(); } catch (e:Error) { trace(e is ArgumentError, e.errorID); }\n"),
              (Lines{"-1 IPv4 -1 false null false null Denied", "any text IPv6", "true 2012"}));
}

}  // namespace
}  // namespace tuvo
