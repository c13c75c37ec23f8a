/*
 * Checks that GRef and SignalConnection hold a GObject exactly as long as they live. The first
 * test gives each case a fresh GSimpleAction with one GRef and one connected "activate" handler
 * that counts calls. It then copies, moves, resets or assigns over a holder, and reads the
 * reference count and the call count both inside the holders' scope and after it ends. The second
 * test checks that adopt takes over a reference the caller already has, and that adoptFloating
 * sinks a floating one.
 */
#include "platform/gtk/GRef.h"
#include "platform/gtk/SignalConnection.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kw {
namespace {

// What a holder does with its reference and its handler as it is copied, moved and destroyed,
// told by the action's reference count and by whether activating it still reaches the handler.
TEST(GObjectHolders, ReferencesAndHandlersLastExactlyAsLongAsTheirHolders)
{
    // Each holder is optional so that a case can emplace, move from or reset it on its own; all
    // four are destroyed together when `held` leaves the scope.
    struct Held {
        std::optional<GRef<GSimpleAction>> first;
        std::optional<GRef<GSimpleAction>> second;
        std::optional<SignalConnection> connection;
        std::optional<SignalConnection> movedConnection;
    };
    struct Case {
        const char* name;
        std::function<void(Held&)> act;
        guint expectedReferences; // besides the test's own
        int expectedCalls;
    };
    // The connection case counts show that a SignalConnection holds a reference too: "as made" is
    // 2, and destroying the connection leaves 1.
    const std::vector<Case> cases {
        { "as made", [](Held&) { }, 2, 1 },
        { "reference copied", [](Held& held) { held.second.emplace(*held.first); }, 3, 1 },
        { "reference moved", [](Held& held) { held.second.emplace(std::move(*held.first)); }, 2, 1 },
        { "reference reset", [](Held& held) { held.first->reset(); }, 1, 1 },
        { "reference assigned over by an empty one", [](Held& held) { *held.first = GRef<GSimpleAction>(); }, 1, 1 },
        { "connection destroyed", [](Held& held) { held.connection.reset(); }, 1, 0 },
        { "connection moved, the moved-from one destroyed",
            [](Held& held) {
                // The moved-from connection is then destroyed, yet the count stays 2 and the
                // handler still runs: the move left it owning nothing.
                held.movedConnection.emplace(std::move(*held.connection));
                held.connection.reset();
            },
            2, 1 },
        { "connection assigned over by an empty one", [](Held& held) { *held.connection = SignalConnection(); }, 1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test's own reference, the "1 +" below; it keeps the action alive after every holder
        // has gone.
        GSimpleAction* action = g_simple_action_new("share", nullptr);
        int calls = 0;
        {
            Held held;
            held.first.emplace(action);
            // The unary + turns the captureless lambda into a plain function pointer for
            // G_CALLBACK; `&calls` is the data it increments.
            held.connection.emplace(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) { ++*static_cast<int*>(data); }), &calls);
            c.act(held);
            EXPECT_EQ(G_OBJECT(action)->ref_count, 1 + c.expectedReferences);
            g_action_activate(G_ACTION(action), nullptr);
            EXPECT_EQ(calls, c.expectedCalls);
        }
        // Every holder gone: only the test's reference is left, and nothing is connected.
        EXPECT_EQ(G_OBJECT(action)->ref_count, 1u);
        // Activating again must not change the count: a handler still connected after its holder
        // was destroyed would add one.
        g_action_activate(G_ACTION(action), nullptr);
        EXPECT_EQ(calls, c.expectedCalls);
        g_object_unref(action);
    }
}

TEST(GObjectHolders, AdoptingTakesOverTheReferenceAndSinksAFloatingOne)
{
    GSimpleAction* action = g_simple_action_new("share", nullptr);
    // A second reference for adopt to take over, so the count is 2 before the holder exists.
    g_object_ref(action);
    {
        // adopt adds no reference: the count stays 2 and falls to 1 when the holder ends, so it
        // released the one it took.
        auto adopted = GRef<GSimpleAction>::adopt(action);
        EXPECT_EQ(G_OBJECT(action)->ref_count, 2u);
    }
    EXPECT_EQ(G_OBJECT(action)->ref_count, 1u);
    g_object_unref(action);

    // A GInitiallyUnowned object starts with one floating reference, which the holder sinks.
    auto* floating = G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    bool finalized = false;
    // The weak reference's notify sets the flag when the object is finalized.
    g_object_weak_ref(G_OBJECT(floating), +[](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &finalized);
    {
        auto sunk = GRef<GInitiallyUnowned>::adoptFloating(floating);
        EXPECT_FALSE(g_object_is_floating(floating));
        // Sinking turned the floating reference into the holder's own one without adding another,
        // so the holder's reference is the only one.
        EXPECT_EQ(G_OBJECT(floating)->ref_count, 1u);
    }
    // Destroying the holder dropped that last reference, so the object was finalized.
    EXPECT_TRUE(finalized);
}

} // namespace
} // namespace kw
