#include <gtest/gtest.h>

#include "shares/share_url.h"
#include "support/url_parts.h"

namespace kestrow {
namespace {

SMBShare webdav(std::string host, std::int64_t port, WebDAVScheme scheme = WebDAVScheme::https) {
    SMBShare share;
    share.connectionProtocol = ShareProtocol::webdav;
    share.webDAVScheme = scheme;
    share.host = std::move(host);
    share.port = port;
    share.shareName = "team";
    return share;
}

TEST(ShareUrl, WebDAVTakesTheHostAndPortOfATypedUrlAndTheRecordPortWins) {
    const SMBShare typed = webdav("https://192.168.1.20:8443", 0);
    const auto target = webDAVProbeTarget(typed);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, "192.168.1.20");
    EXPECT_EQ(target->port, 8443);
    EXPECT_EQ(urlHostPart(typed, typed.host), "192.168.1.20:8443");
    EXPECT_EQ(displayHost(typed), "192.168.1.20:8443");

    const SMBShare overridden = webdav("https://192.168.1.20:8443", 9000);
    EXPECT_EQ(webDAVProbeTarget(overridden)->port, 9000);
    EXPECT_EQ(urlHostPart(overridden, overridden.host), "192.168.1.20:9000");

    // A bare name falls back to the scheme's port for probing but writes no port into the URL.
    const SMBShare bare = webdav("nas", 0, WebDAVScheme::http);
    EXPECT_EQ(webDAVProbeTarget(bare)->port, 80);
    EXPECT_EQ(mountUrl(bare, "", bare.host).url, "http://nas/team");
    EXPECT_EQ(webDAVProbeTarget(webdav(" nas ", 0))->port, 443);
    EXPECT_EQ(webDAVProbeTarget(webdav(" nas ", 0))->host, "nas");

    // A port the network cannot carry makes the share unprobeable rather than wrapping round.
    EXPECT_FALSE(webDAVProbeTarget(webdav("nas", 65536)));
    EXPECT_FALSE(webDAVProbeTarget(webdav("nas", 70000 + 65536)));
}

TEST(ShareUrl, CredentialsAreEncodedAndOnlySentWithAUser) {
    SMBShare share;
    share.host = "https://nas";  // pasted from a browser: the scheme goes
    share.port = 1445;           // never written into an SMB URL
    share.shareName = "Team Files";
    share.username = "DOM\\alice";

    const MountUrl full = mountUrl(share, "p&ss:word", share.host);
    EXPECT_EQ(full.url, "smb://DOM%5Calice:p%26ss%3Aword@nas/Team Files");
    EXPECT_FALSE(full.interactive);

    const MountUrl noPassword = mountUrl(share, "", share.host);
    EXPECT_EQ(noPassword.url, "smb://DOM%5Calice@nas/Team Files");
    EXPECT_TRUE(noPassword.interactive);

    share.username.clear();
    const MountUrl anonymous = mountUrl(share, "secret", "10.0.0.5");
    EXPECT_EQ(anonymous.url, "smb://10.0.0.5/Team Files");
    EXPECT_TRUE(anonymous.interactive);
    EXPECT_EQ(anonymous.url.find("secret"), std::string::npos);

    // Non-ASCII bytes are encoded byte by byte.
    share.username = "jörg";
    EXPECT_EQ(mountUrl(share, "", "nas").url, "smb://j%C3%B6rg@nas/Team Files");
}

TEST(ShareUrl, PreviewNeverShowsThePassword) {
    SMBShare share = webdav("files.example.com", 0);
    share.username = "ann";
    EXPECT_EQ(previewLine(share, " 8443 "), "https://ann@files.example.com:8443/team");
    EXPECT_EQ(previewLine(share, ""), "https://ann@files.example.com/team");
}

TEST(ShareUrl, HostsAreClassifiedForTheirWayOfLookingUp) {
    EXPECT_EQ(classifyHost("Office NAS._smb._tcp.local"), HostKind::bonjour);
    EXPECT_EQ(classifyHost(" nas.local "), HostKind::bonjour);
    EXPECT_EQ(classifyHost("192.168.1.20"), HostKind::address);
    EXPECT_EQ(classifyHost("fe80::1"), HostKind::address);
    EXPECT_EQ(classifyHost("192.168.1"), HostKind::dnsName);
    EXPECT_EQ(classifyHost("localhost"), HostKind::dnsName);
    EXPECT_EQ(bonjourBaseName("Office NAS._smb._tcp.local"), "Office NAS");
    EXPECT_EQ(bonjourBaseName("nas.local"), "nas");
}

TEST(UrlParts, ParsesOnlySchemeAndHostShapedText) {
    const auto v6 = parseUrl("https://ann:pw@[fe80::1]:8443/a/b");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "fe80::1");
    EXPECT_EQ(v6->port, 8443);
    EXPECT_EQ(v6->user, "ann");
    EXPECT_EQ(v6->path, "/a/b");
    EXPECT_FALSE(parseUrl("192.168.1.20:8443"));
    EXPECT_FALSE(parseUrl("https://"));
    EXPECT_FALSE(parseUrl("https://host:80a/"));
    EXPECT_FALSE(parseUrl("https://host:123456/"));
    EXPECT_FALSE(parseUrl("1http://host/"));
    EXPECT_EQ(percentDecode("a%20b%2"), "a b%2");
    EXPECT_EQ(percentDecode("%zz%41"), "%zzA");
}

}  // namespace
}  // namespace kestrow
