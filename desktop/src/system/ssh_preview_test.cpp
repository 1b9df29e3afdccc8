// The remote path rule and the shell line it guards. The path enters the line unquoted, so
// every shell character must be refused by the rule.
#include "desktop/src/system/ssh_preview.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::system {
namespace {

TEST(RemotePathRule, AcceptsPlainConfigurationFilesOnly) {
    for (const std::string& path :
         std::vector<std::string>{"/etc/nginx/nginx.conf", "/opt/app/config.YAML", "/srv/docs/README.md", "/x.CONF",
                                  "/etc/X.Service", "/a/b-c_d.e/f.ini", "/" + std::string(124, 'a') + ".txt"})
        EXPECT_TRUE(check_remote_path(path)) << path;

    for (const std::string& path : std::vector<std::string>{"", "etc/nginx.conf", "~/x.conf", " /etc/x.conf"})
        EXPECT_EQ(check_remote_path(path).error().text, kRemoteNotAbsolute) << path;

    const std::string too_long = "/" + std::string(500, 'a') + "/" + std::string(6, 'b') + ".conf";  // 513 bytes
    ASSERT_EQ(too_long.size(), 513u);
    for (const std::string& path : std::vector<std::string>{"/etc/nginx/conf.d/../x.conf",
                                                            "/etc/./x.conf",
                                                            "/etc//x.conf",
                                                            "/etc/x.conf/",
                                                            "/",
                                                            "/etc/my file.conf",
                                                            "/etc/.env",
                                                            "/etc/.conf",
                                                            "/etc/x.sh",
                                                            "/etc/nginx",
                                                            too_long,
                                                            "/" + std::string(125, 'a') + ".conf",
                                                            "/etc/$(reboot).conf",
                                                            "/etc/`id`.conf",
                                                            "/etc/a;b.conf",
                                                            "/etc/a'b.conf",
                                                            "/etc/a\"b.conf",
                                                            "/etc/*.conf",
                                                            "/etc/a\nb.conf",
                                                            "/etc/-n.conf",
                                                            "/etc/a\\b.conf",
                                                            "/etc/a|b.conf",
                                                            "/etc/a&b.conf",
                                                            "/etc/é.conf"})
        EXPECT_EQ(check_remote_path(path).error().text, kRemoteRefused) << path;
}

TEST(RemotePathRule, ShellLineGuardsLinksMissingFilesAndSize) {
    EXPECT_EQ(remote_read_line("/etc/nginx/nginx.conf"),
              "if test -L /etc/nginx/nginx.conf; then exit 4; fi; if ! test -e /etc/nginx/nginx.conf; then exit 3; "
              "fi; test -f /etc/nginx/nginx.conf || exit 4; head -c 131073 -- /etc/nginx/nginx.conf");
}

}  // namespace
}  // namespace orvane::desktop::system
