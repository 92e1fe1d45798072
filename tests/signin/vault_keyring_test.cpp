// The vault against a real gnome-keyring on the sandbox's private session bus.
#include "harness/harness.h"
#include "qovra/signin/vault.h"

#include <gtest/gtest.h>
#include <thread>

namespace signin = qovra::signin;
using namespace std::chrono_literals;

namespace {

// Each test names its own entry, so they do not see each other's items.
signin::VaultTarget own_target() {
    // current_test_info() is null outside a running test, so own_target() is for test bodies.
    // name() leaves out the suite name: inside StoreReadReplaceDelete the service becomes
    // "ir.qovra.test.StoreReadReplaceDelete", and a test of the same name in another suite would
    // get the same entry.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return {std::string("ir.qovra.test.") + info->name(), "shared"};
}

// Runs secret-tool as a second, independent client of the keyring. The child's exit status is not
// checked here, so a lookup that finds nothing shows up as empty output. An empty input means "no
// input" and takes the direct branch, so this helper cannot store an empty secret.
qovra::test::CommandResult secret_tool(std::vector<std::string> args, std::string input = {}) {
    if (!input.empty()) {
        // secret-tool reads the secret from its standard input.
        std::string script = "printf '%s' \"$0\" | secret-tool";
        // After `sh -c script`, the next argument becomes $0 and the ones behind it $1, $2 and so
        // on. Two arguments give `printf '%s' "$0" | secret-tool "$1" "$2"`. The shell reads "$10"
        // as $1 followed by a 0, so this form carries at most nine arguments; the longest call
        // below passes eight.
        for (std::size_t i = 0; i < args.size(); ++i)
            script += " \"$" + std::to_string(i + 1) + "\"";
        // The input goes in first and the shell words then go in front of it, which gives sh, -c,
        // script, input, args. The script has to be built before this, while args.size() still
        // counts nothing but secret-tool's own arguments.
        args.insert(args.begin(), input);
        args.insert(args.begin(), {"sh", "-c", script});
    } else {
        args.insert(args.begin(), "secret-tool");
    }
    auto result = qovra::test::run_command(args, 20s);
    EXPECT_TRUE(result) << result.error();
    // A command that could not be run has already failed the test above; the empty result lets the
    // caller go on without a null check.
    return result ? *result : qovra::test::CommandResult{};
}

// How many items carry the target's two attributes.
int items_of(const signin::VaultTarget& target) {
    // The search uses just the two common attributes, so items that carry further attributes of
    // their own are counted too.
    const auto found =
        secret_tool({"search", "--all", "service", target.service, "username", target.user});
    int count = 0;
    // Each item's block starts with its object path in brackets at the start of a line. Asking for
    // the newline keeps a "[/" in the middle of a line from counting, and the ++at steps past the
    // last hit so that it is not found again.
    for (std::size_t at = 0; (at = found.out.find("\n[/", at)) != std::string::npos; ++at)
        ++count;
    // The first block has no newline before it, so the loop misses it. With three items the loop
    // counts two and this check adds the third.
    if (found.out.starts_with("[/"))
        ++count;
    return count;
}

class VaultKeyring : public testing::Test {
protected:
    // gtest leaves out the test body when SetUp skips or fails fatally, so the check stands ahead
    // of the keyring calls in the bodies.
    void SetUp() override { QOVRA_REQUIRE_SANDBOX(); }
};

// Works on the real shared entry instead of own_target(), because the fixed names are what is
// being tested. The comparisons are EXPECTs, so a mismatch still reaches the delete at the end and
// leaves no entry behind.
TEST_F(VaultKeyring, TheSharedEntryIsNamedByServiceAndUserAlone) {
    const signin::VaultTarget target = signin::vault_target();
    EXPECT_EQ(target.service, "ir.qovra.desktop.signin");
    EXPECT_EQ(target.user, "shared");
    ASSERT_TRUE(signin::vault_store(target, R"({"v":1})"));
    // Another program of the family, using only the two common attributes, finds it.
    EXPECT_EQ(secret_tool({"lookup", "service", target.service, "username", target.user}).out,
              R"({"v":1})");
    ASSERT_TRUE(signin::vault_delete(target));
}

TEST_F(VaultKeyring, StoreReadReplaceDelete) {
    const auto target = own_target();
    const std::string first = R"({"v":1,"user_id":"a","refresh_token":"abcdefghijklmnop"})";
    ASSERT_TRUE(signin::vault_store(target, first));
    auto read = signin::vault_read(target);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, first);

    // \xC3\xA4 is one non-ASCII character in UTF-8, so this also shows that a secret comes back
    // byte for byte when it is neither JSON nor plain ASCII.
    ASSERT_TRUE(signin::vault_store(target, "second \xC3\xA4"));
    read = signin::vault_read(target);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, "second \xC3\xA4");
    EXPECT_EQ(items_of(target), 1) << "storing again replaces, it does not add";

    ASSERT_TRUE(signin::vault_delete(target));
    read = signin::vault_read(target);
    ASSERT_FALSE(read);
    // `missing` is what separates an absent entry from a keyring that failed; after a delete it
    // has to be the former.
    EXPECT_TRUE(read.error().missing);
    EXPECT_EQ(items_of(target), 0);
}

TEST_F(VaultKeyring, DeletingWhatIsNotThereSucceeds) {
    const auto target = own_target();
    EXPECT_TRUE(signin::vault_delete(target));
    const auto read = signin::vault_read(target);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().missing);
}

TEST_F(VaultKeyring, ItemStoredByAnotherClientIsFoundAndReplaced) {
    const auto target = own_target();
    // The item gets the two common attributes and a foreign label, so the vault has to match on
    // service and username alone. If it matched on more, the store below would add a second item
    // and the count would be 2.
    secret_tool({"store", "--label=other", "service", target.service, "username", target.user},
                "from secret-tool");
    auto read = signin::vault_read(target);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, "from secret-tool");
    ASSERT_TRUE(signin::vault_store(target, "ours"));
    EXPECT_EQ(items_of(target), 1);
    EXPECT_EQ(*signin::vault_read(target), "ours");
}

TEST_F(VaultKeyring, NewestOfSeveralItemsIsReadAndDeleteRemovesThemAll) {
    const auto target = own_target();
    // Items that differ in an attribute of their own client both match service and user.
    secret_tool(
        {"store", "--label=a", "service", target.service, "username", target.user, "target", "one"},
        "older");
    // The pause is longer than one second, so two neighbouring items cannot end up with the same
    // time stamp, which would leave "newest" undecided.
    std::this_thread::sleep_for(1100ms); // modification times count in seconds
    secret_tool(
        {"store", "--label=b", "service", target.service, "username", target.user, "target", "two"},
        "newer");
    std::this_thread::sleep_for(1100ms);
    secret_tool({"store", "--label=c", "service", target.service, "username", target.user, "target",
                 "zero"},
                "newest");
    // The differing "target" values are what keep the three stores apart; without them each would
    // replace the one before. The check is fatal because the read below proves nothing about
    // choosing unless there really are three items.
    ASSERT_EQ(items_of(target), 3);
    auto read = signin::vault_read(target);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, "newest");
    ASSERT_TRUE(signin::vault_delete(target));
    EXPECT_EQ(items_of(target), 0);
}

TEST_F(VaultKeyring, SecretThatIsNotUtf8IsAFailureNotAMissingEntry) {
    const auto target = own_target();
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so the item exists but its secret
    // cannot be returned as text.
    secret_tool({"store", "--label=x", "service", target.service, "username", target.user},
                "\xFF\xFE");
    const auto read = signin::vault_read(target);
    ASSERT_FALSE(read);
    // Reporting this entry as missing would make a damaged secret look like a signed-out state, so
    // it has to be an error with a text.
    EXPECT_FALSE(read.error().missing);
    EXPECT_FALSE(read.error().text.empty());
}

TEST_F(VaultKeyring, OpenedEntryServesEveryOperation) {
    // The entry is opened once and then used for all three operations, the last read included: a
    // handle stays usable after its item is gone and reports it as missing.
    auto entry = signin::vault_entry(own_target());
    ASSERT_TRUE(entry) << entry.error();
    ASSERT_TRUE(entry->store("x"));
    EXPECT_EQ(*entry->read(), "x");
    EXPECT_TRUE(entry->remove());
    EXPECT_TRUE(entry->read().error().missing);
}

} // namespace
