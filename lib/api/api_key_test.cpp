/*
 * Tests the key's format check and its life in the credential store, with secret_tool acting as a
 * second client that writes and reads the raw entry. Fixture tests start with ORVANE_API_KEY unset
 * and the entry cleared, because a set variable would hide the store and a key left by an earlier
 * test would be found. Two death tests use a process of their own: one to load a key that another
 * process stored, one to see the errors when no store can be reached.
 */
#include "api/api_key.hpp"

#include "core/product.hpp"
#include "platform/credential_store.hpp"
#include "support/keyring.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orvane::api {
namespace {

const std::string kPrefix(product::kKeyPrefix);
const std::string kAppId(product::kAppId);
const std::string kBody = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";  // 43 characters
const std::string kKey = kPrefix + kBody;

// Builds the expected blob apart from the code under test: "ab" gives 61 00 62 00. The initializer
// list keeps the zero byte, which appending a C string would lose.
std::string utf16le(std::string_view ascii) {
    std::string blob;
    for (char c : ascii)
        blob += {c, '\0'};
    return blob;
}

// error() may not be called on a result that holds a key, so a success gets a text that equals
// none of the key errors. A key accepted by mistake then shows as a mismatch without being
// printed.
Error error_of(const Result<core::SecretBuffer>& result) { return result ? Error{"(a key)"} : result.error(); }

TEST(CheckKeyFormat, AcceptsOnlyThePrefixAnd43KeyCharacters) {
    // The cases below are built from this body, so a wrong length here would make them fail or
    // pass for the wrong reason.
    ASSERT_EQ(kBody.size(), 43u);
    EXPECT_EQ(check_key_format(core::SecretBuffer(kKey)).value(), kKey);
    // One character too many and one too few pin the exact length. The space and the dot replace
    // the last character, so the length stays right and only the character set can refuse them.
    const std::string refused[] = {
        "",
        kPrefix,
        kKey + "A",
        kKey.substr(0, kKey.size() - 1),
        kKey.substr(0, kKey.size() - 1) + " ",
        kKey.substr(0, kKey.size() - 1) + ".",
        "xyz_" + kBody,
        kKey.substr(0, kKey.size() - 2) + "ж",  // right byte length, not ASCII
    };
    for (const auto& text : refused)
        EXPECT_EQ(error_of(check_key_format(core::SecretBuffer(text))).text, kKeyFormatError) << text;
}

class KeyStore : public testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("ORVANE_API_KEY");
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on with
        // a keyring that did not start.
        ASSERT_TRUE(keyring.ok());
        keyring.clear(kAppId, "device-token");
    }

    // The raw secret of the entry as another client of the store sees it.
    std::string stored_blob() const {
        auto seen = keyring.secret_tool({"lookup", "service", kAppId, "user", "device-token"});
        return seen ? seen->out.bytes : "(secret-tool failed)";
    }

    // What secret-tool lists for the entry (it writes the attributes to standard error).
    std::string described() const {
        auto seen = keyring.secret_tool({"search", "--all", "service", kAppId, "user", "device-token"});
        return seen ? seen->out.bytes + seen->err.bytes : "(secret-tool failed)";
    }

    test::KeyringSession& keyring = test::shared_keyring();
};

TEST_F(KeyStore, StoresTheKeyAsUtf16ForOtherClientsAndReadsItBack) {
    ASSERT_TRUE(store_api_key(kKey));
    // Reading the key back alone would pass with any reversible encoding; the raw bytes show the
    // form that other clients depend on.
    EXPECT_EQ(stored_blob(), utf16le(kKey));
    EXPECT_NE(described().find("label = device-token." + kAppId + "\n"), std::string::npos) << described();
    EXPECT_EQ(load_api_key().value(), kKey);
}

// A key stored by this process loads in a fresh one. The death test re-runs this test's
// body in a new process up to EXPECT_EXIT; that child adopts the parent's keyring and must
// not store anything itself.
TEST(KeyStoreAcrossProcesses, AKeyStoredHereLoadsInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto& keyring = test::shared_keyring();
    ASSERT_TRUE(keyring.ok());
    ::unsetenv("ORVANE_API_KEY");
    // If the child stored the key as well, loading it would prove nothing about a key that came
    // from another process.
    if (!testing::internal::InDeathTestChild()) {
        keyring.clear(kAppId, "device-token");
        ASSERT_TRUE(store_api_key(kKey));
    }
    // A failed load becomes an empty buffer, which differs from the key, so the child exits with 1
    // and does not throw.
    EXPECT_EXIT(std::exit(load_api_key().value_or(core::SecretBuffer()) == kKey ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

TEST_F(KeyStore, ReadsAKeyThatAnotherClientStored) {
    // The label differs from the one this library writes, so the entry has to be found by its
    // service and user attributes.
    ASSERT_TRUE(
        keyring.secret_tool({"store", "--label=other", "service", kAppId, "user", "device-token"}, utf16le(kKey)));
    EXPECT_EQ(load_api_key().value(), kKey);
}

TEST_F(KeyStore, RewritingKeepsTheEntrysLabelAndAttributes) {
    // The earlier secret is a well-formed key different from kKey, so the checks below can tell a
    // replaced secret from an untouched one. The label passed by store_api_key therefore counts
    // only for a new entry.
    ASSERT_TRUE(keyring.secret_tool(
        {"store", "--label=kept label", "service", kAppId, "user", "device-token", "comment", "kept"},
        utf16le(kPrefix + std::string(43, 'a'))));
    ASSERT_TRUE(store_api_key(kKey));
    const std::string description = described();
    EXPECT_NE(description.find("label = kept label\n"), std::string::npos) << description;
    EXPECT_NE(description.find("attribute.comment = kept\n"), std::string::npos) << description;
    EXPECT_EQ(stored_blob(), utf16le(kKey));
    EXPECT_EQ(load_api_key().value(), kKey);
}

TEST_F(KeyStore, BlobsOfTheWrongFormReadAsMissingOrMalformed) {
    struct Case {
        std::string blob;
        std::string_view error;
    };
    // A blob that cannot be decoded reads as missing, and one that decodes to something else is
    // malformed. Two ASCII bytes taken as one unit stay below 0x8000, clear of the surrogates, so
    // the even one-byte case decodes and fails on the format. An empty secret decodes to an empty
    // text and is therefore malformed, not missing. Explicit lengths keep the zero bytes in the
    // literals.
    const Case cases[] = {
        {utf16le(kKey) + "x", kKeyNotFound},                        // odd length
        {kKey, kKeyNotFound},                                       // one byte per character, odd
        {kKey + "\n", kKeyFormatError},                             // one byte per character, even
        {std::string("\x00\xD8", 2) + utf16le("a"), kKeyNotFound},  // lone high surrogate
        {utf16le("a") + std::string("\x00\xDC", 2), kKeyNotFound},  // lone low surrogate
        {utf16le(kKey.substr(0, 10)), kKeyFormatError},
        {utf16le(kKey) + std::string("\x3D\xD8\x00\xDE", 4), kKeyFormatError},  // + U+1F600
        {"", kKeyFormatError},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(keyring.secret_tool({"store", "--label=x", "service", kAppId, "user", "device-token"}, c.blob));
        EXPECT_EQ(error_of(load_api_key()).text, c.error) << testing::PrintToString(c.blob);
    }
}

TEST_F(KeyStore, MissingEntryAndStoringAMalformedKey) {
    EXPECT_EQ(error_of(load_api_key()).text, kKeyNotFound);
    // The format is checked before the store is touched, so a bad key cannot replace or create an
    // entry.
    EXPECT_EQ(store_api_key(kKey + " ").error().text, kKeyFormatError);
    EXPECT_EQ(stored_blob(), "");  // nothing was written
}

TEST_F(KeyStore, DeletingSucceedsAlsoWhenNothingIsStored) {
    // SetUp has just cleared the entry, so this deletion finds nothing; the last one follows a
    // real deletion.
    EXPECT_TRUE(delete_api_key());
    ASSERT_TRUE(store_api_key(kKey));
    EXPECT_TRUE(delete_api_key());
    EXPECT_TRUE(delete_api_key());
    EXPECT_EQ(error_of(load_api_key()).text, kKeyNotFound);
    EXPECT_EQ(stored_blob(), "");
}

TEST_F(KeyStore, EnvironmentKeyWinsAndNeverFallsBackToTheStore) {
    ASSERT_TRUE(store_api_key(kKey));
    // Well formed but different from the stored key, so the loaded value shows which source it
    // came from.
    const std::string other = kPrefix + std::string(43, 'Z');
    {
        test::ScopedEnv env("ORVANE_API_KEY", other);
        EXPECT_EQ(load_api_key().value(), other);
    }
    // A good key stays in the store throughout the loop, so any fallback would load it and fail
    // the test. The values are an empty one, one a character too long, one of the right length
    // without its first character, and one with a byte that is not UTF-8.
    for (const std::string& bad :
         {std::string(), other + "Z", other.substr(1) + " ", std::string("orv_\xff") + std::string(42, 'a')}) {
        test::ScopedEnv env("ORVANE_API_KEY", bad);
        EXPECT_EQ(error_of(load_api_key()).text, kKeyFormatError) << bad;
    }
    // With the store emptied, the variable has to be enough by itself.
    keyring.clear(kAppId, "device-token");
    test::ScopedEnv env("ORVANE_API_KEY", other);
    EXPECT_EQ(load_api_key().value(), other);
}

// No Secret Service on the bus (or no bus): each operation gives its own sentence. Runs in
// a fresh process, since libsecret keeps the first bus connection of a process.
TEST(KeyStoreUnreachable, EachOperationSaysWhatFailed) {
    // The changed environment stays in the child process, so other tests keep their bus.
    const auto run_without_store = [] {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus", 1);
        ::unsetenv("ORVANE_API_KEY");
        // Loading cannot tell an unreachable store from a missing entry. Deleting can: a missing
        // entry succeeds, an unreachable store fails.
        const bool ok = error_of(load_api_key()).text == kKeyNotFound &&
                        store_api_key(kKey).error().text == kKeyStoreUnavailable &&
                        delete_api_key().error().text == kKeyDeleteFailed;
        std::exit(ok ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_without_store(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::api
