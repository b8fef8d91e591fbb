/*
 * Checks zt::ComponentContainer, which registers components under slash-separated paths of names,
 * parents each one below the component registered at its parent path, and caches the full path in
 * the component's "zt_componentPath" property. Probes log each detach from a parent and each
 * deletion, and their positioners log when they go, so a test reads the order of a removal or a
 * teardown from one joined log. Every probe a test makes is also handed to Leftovers, which
 * deletes at the end whatever is still alive, so probes that are refused, returned or left behind
 * do not outlive the test.
 */
#include "zt/ComponentContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Key under which the container is expected to cache a path. cachedPath gives an empty string when
// the key is absent, so only hasCachedPath tells a missing path from the empty path of an unnamed
// root component.
const juce::Identifier pathProperty("zt_componentPath");

juce::String cachedPath(const juce::Component* component)
{
    return component->getProperties()[pathProperty].toString();
}

bool hasCachedPath(const juce::Component* component)
{
    return component->getProperties().contains(pathProperty);
}

// Logs its own destruction as "pos:" + the name of its component.
class RecordingPositioner : public juce::Component::Positioner
{
public:
    // The name is copied here, so a later rename of the component does not change the "pos:" entry
    // this positioner logs.
    RecordingPositioner(juce::Component& owner, juce::StringArray& eventLog)
        : Positioner(owner), name(owner.getName()), log(eventLog)
    {
    }

    // Logged whenever the positioner is deleted. This happens either when the container clears it
    // or when its component is torn down. In the second case the Probe destructor body has already
    // run, so the entry follows "del:", as in "off:a del:a off:x off:y pos:a".
    ~RecordingPositioner() override { log.add("pos:" + name); }

    // Required by the base class; it only passes the bounds on to the component.
    void applyNewBounds(const juce::Rectangle<int>& bounds) override { getComponent().setBounds(bounds); }

private:
    juce::String name;
    juce::StringArray& log;
};

// A component that logs when it is detached from its parent ("off:") and
// deleted ("del:", with " attached" when it still had a parent). Its
// positioner logs when it is cleared.
class Probe : public juce::Component
{
public:
    Probe(const juce::String& name, juce::StringArray& eventLog) : juce::Component(name), log(eventLog)
    {
        setPositioner(new RecordingPositioner(*this, log));
    }

    // No expected log in these tests contains " attached", so each of them also checks that a
    // component was detached before it was deleted.
    ~Probe() override { log.add("del:" + getName() + (getParentComponent() != nullptr ? " attached" : "")); }

    // Also called for changes further up the hierarchy. Logging only the step from having a parent
    // to having none keeps moves of an ancestor out of the log. Detaching "a" therefore logs
    // "off:a" and nothing for "x" and "y", which keep "a" as their parent.
    void parentHierarchyChanged() override
    {
        const auto isAttached = getParentComponent() != nullptr;

        if (attached && !isAttached)
            log.add("off:" + getName());

        attached = isAttached;
    }

private:
    juce::StringArray& log;
    // Starts false, so adding logs nothing and a log holds only detaches, deletions and
    // positioners.
    bool attached = false;
};

// Deletes, when the test ends, every probe that nobody deleted: those the
// container handed back or never took. Declared before the container in the
// fixture, so it runs after the container is gone.
class Leftovers
{
public:
    // A SafePointer turns null once its probe is deleted elsewhere, so probes the container
    // deleted are skipped and the delete does nothing. The log is declared earlier in the fixture
    // and still exists while these deletions write to it.
    ~Leftovers()
    {
        for (auto& probe : probes)
            delete probe.getComponent();
    }

    // Every probe the fixture makes comes here, whether or not the container takes it.
    void keep(Probe* probe) { probes.emplace_back(probe); }

private:
    std::vector<juce::Component::SafePointer<Probe>> probes;
};

class ComponentContainerTest : public ::testing::Test
{
protected:
    // Makes a probe without adding it, for tests that call addContainedComponent themselves to
    // check a refusal.
    Probe* make(const juce::String& name)
    {
        auto* probe = new Probe(name, log);
        leftovers.keep(probe);
        return probe;
    }

    // Expects the add to succeed; on failure the test fails naming the component, and the probe
    // stays with Leftovers.
    Probe* add(const juce::String& name, const juce::String& parentPath, bool visible = true)
    {
        auto* probe = make(name);
        EXPECT_TRUE(container->addContainedComponent(probe, visible, parentPath)) << name;
        return probe;
    }

    // Looks the path up from the container's root node; null when no node is registered there.
    juce::Component* find(const juce::String& path) const
    {
        auto* node = container->getRoot().getContainedDescendant(path);
        return node != nullptr ? node->getComponent() : nullptr;
    }

    // Assigning the new container destroys the previous one, whose teardown writes to the log;
    // buildSmallTree clears those entries.
    void makeContainer(bool removeOnDestruction, bool deleteOnDestruction)
    {
        container =
            std::make_unique<zt::ComponentContainer>("content", removeOnDestruction, deleteOnDestruction);
    }

    // At the root, in name order: "B", "a" (with "x" and "y"), "c".
    void buildSmallTree()
    {
        // Added in an order other than name order, so the expected teardown logs can only match if
        // the container goes by names.
        add("a", "");
        add("B", "");
        add("c", "");
        add("y", "a");
        add("x", "a");
        log.clear();
    }

    // Declared in this order, so destruction runs the container first, then Leftovers, then the
    // log that both still write to.
    juce::StringArray log;
    Leftovers leftovers;
    std::unique_ptr<zt::ComponentContainer> container =
        std::make_unique<zt::ComponentContainer>("content", true, true);
};

TEST_F(ComponentContainerTest, AddsBelowNestedParentAndCachesThePath)
{
    auto* bottom = add("bottomPanel", "");
    // Added hidden: the visibility flag is expected to reach the component, and children still go
    // below it.
    auto* controls = add("movieControlsPanel", "bottomPanel", false);
    auto* button = add("playPauseButton", "bottomPanel/movieControlsPanel");
    auto* slider = add("positionSlider", "bottomPanel/movieControlsPanel");

    EXPECT_EQ(bottom->getParentComponent(), container.get());
    EXPECT_EQ(controls->getParentComponent(), bottom);
    EXPECT_EQ(button->getParentComponent(), controls);
    EXPECT_TRUE(bottom->isVisible());
    EXPECT_FALSE(controls->isVisible());
    // The slider was added after the button, so it is the second child, index 1.
    EXPECT_EQ(controls->getIndexOfChildComponent(slider), 1);

    EXPECT_EQ(cachedPath(bottom), "bottomPanel");
    EXPECT_EQ(cachedPath(controls), "bottomPanel/movieControlsPanel");
    EXPECT_EQ(cachedPath(button), "bottomPanel/movieControlsPanel/playPauseButton");

    auto* node =
        container->getRoot().getContainedDescendant("bottomPanel/movieControlsPanel/playPauseButton");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getComponent(), button);
    EXPECT_EQ(node->getPath(true), "bottomPanel/movieControlsPanel/playPauseButton");

    // A later rename changes neither the registration nor the cached path.
    button->setName("renamed");
    EXPECT_EQ(find("bottomPanel/movieControlsPanel/playPauseButton"), button);
    EXPECT_EQ(find("bottomPanel/movieControlsPanel/renamed"), nullptr);
    EXPECT_EQ(node->getPath(false), "bottomPanel/movieControlsPanel/playPauseButton");
}

TEST_F(ComponentContainerTest, PathLookUpTakesEverySeparatorAsTheEndOfAName)
{
    auto* a = add("a", "");
    auto* b = add("b", "a");
    auto* e = add("e", "");
    auto* unnamed = add("", "e");
    // An unnamed child of "e" has the path "e/", and a parent path ending in "/" names it, so "x"
    // is cached as "e//x".
    auto* x = add("x", "e/");
    auto* rootUnnamed = add("", "");

    EXPECT_EQ(cachedPath(x), "e//x");
    EXPECT_EQ(cachedPath(rootUnnamed), "");

    struct Case
    {
        const char* path;
        juce::Component* expected;
    };
    // Every "/" ends one name. "a/" therefore asks for an unnamed child of "a", and "a//b" asks
    // for "b" below one; neither exists. Names are compared exactly, so "A" finds nothing. A name
    // is found only at its own level, so "b" alone misses "a/b".
    const Case cases[] = {
        {"a", a},          {"a/b", b},       {"e", e},          {"e/", unnamed}, {"e//x", x},
        {"", rootUnnamed}, {"a/", nullptr},  {"a//b", nullptr}, {"/a", nullptr}, {"a/b/", nullptr},
        {"A", nullptr},    {"a/c", nullptr}, {"c/b", nullptr},  {"b", nullptr},  {"a/b/c", nullptr},
    };

    for (const auto& c : cases)
        EXPECT_EQ(find(c.path), c.expected) << "path: \"" << c.path << "\"";
}

TEST_F(ComponentContainerTest, AddBelowAnUnregisteredParentAddsNothing)
{
    add("a", "");
    auto* orphan = make("orphan");

    // Both an unknown top-level parent and an unknown child of a registered parent are refused,
    // and the component keeps no parent and no cached path.
    EXPECT_FALSE(container->addContainedComponent(orphan, true, "nowhere"));
    EXPECT_FALSE(container->addContainedComponent(orphan, true, "a/nowhere"));
    EXPECT_EQ(orphan->getParentComponent(), nullptr);
    EXPECT_FALSE(hasCachedPath(orphan));
    EXPECT_EQ(find("nowhere/orphan"), nullptr);
}

TEST_F(ComponentContainerTest, SecondComponentUnderATakenNameIsRefused)
{
    auto* panel = add("panel", "");
    auto* first = add("button", "panel");
    auto* second = make("button");

    // A second "button" under "panel" would share the path "panel/button"; it is refused, and the
    // first keeps the path.
    EXPECT_FALSE(container->addContainedComponent(second, true, "panel"));

    EXPECT_EQ(find("panel/button"), first);
    EXPECT_EQ(second->getParentComponent(), nullptr);
    EXPECT_FALSE(hasCachedPath(second));
    EXPECT_EQ(panel->getNumChildComponents(), 1);

    // The same name below another parent is a different path.
    auto* elsewhere = make("button");
    EXPECT_TRUE(container->addContainedComponent(elsewhere, true, ""));
    EXPECT_EQ(find("button"), elsewhere);

    // The container deletes what it registered and nothing else: the
    // refused component stays with its caller.
    juce::Component::SafePointer<Probe> refused(second);
    container.reset();
    // Traced: the root's positioners go first, greatest name first (pos:panel, then pos:button for
    // the root "button"). Then "panel" clears its child's positioner, detaches and deletes that
    // child, and goes itself. The root "button" goes last. No entry names the refused probe.
    EXPECT_EQ(log.joinIntoString(" "),
              "pos:panel pos:button pos:button off:button del:button off:panel del:panel "
              "off:button del:button");
    EXPECT_NE(refused.getComponent(), nullptr);
}

struct RemovalCase
{
    const char* path;
    bool deleteComponent;
    bool removeDescendants;
    const char* log;
};

TEST_F(ComponentContainerTest, RemovalTakesOutTheRegistrationAndWhatTheFlagsAsk)
{
    // Each case starts from a fresh tree. Removing "a" with its descendants clears their
    // positioners (y before x), detaches and deletes them, and only then detaches "a". They are
    // deleted even when "a" itself is only detached. Deleting "a" alone instead takes "x" and then
    // "y" off it as it is destroyed, and its positioner goes last.
    const RemovalCase cases[] = {
        {"a", false, false, "off:a"},
        {"a", false, true, "pos:y pos:x off:y del:y off:x del:x off:a"},
        {"a", true, false, "off:a del:a off:x off:y pos:a"},
        {"a", true, true, "pos:y pos:x off:y del:y off:x del:x off:a del:a pos:a"},
        {"a/x", true, false, "off:x del:x pos:x"},
        {"c", false, true, "off:c"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.path) + " delete " + juce::String((int)c.deleteComponent) +
                     " descendants " + juce::String((int)c.removeDescendants));
        makeContainer(true, true);
        buildSmallTree();
        // Taken before the removal, so a deletion shows up as a null pointer afterwards.
        juce::Component::SafePointer<juce::Component> target(find(c.path));
        juce::Component::SafePointer<juce::Component> x(find("a/x"));
        juce::Component::SafePointer<juce::Component> y(find("a/y"));

        auto* returned = container->removeContainedComponent(c.path, c.deleteComponent, c.removeDescendants);

        EXPECT_EQ(log.joinIntoString(" "), c.log);
        EXPECT_EQ(find(c.path), nullptr);
        EXPECT_NE(find("B"), nullptr);

        if (c.deleteComponent)
        {
            EXPECT_EQ(returned, nullptr);
            EXPECT_EQ(target.getComponent(), nullptr);
        }
        else
        {
            // ASSERT, since the lines after it dereference the returned pointer.
            ASSERT_EQ(returned, target.getComponent());
            EXPECT_EQ(returned->getParentComponent(), nullptr);
            EXPECT_FALSE(hasCachedPath(returned));
        }

        if (juce::String(c.path) == "a")
        {
            // Descendants left in place lose their registration, not their
            // parent or their cached path.
            EXPECT_EQ(find("a/x"), nullptr);
            EXPECT_EQ(find("a/y"), nullptr);

            if (!c.removeDescendants)
            {
                ASSERT_NE(x.getComponent(), nullptr);
                EXPECT_EQ(cachedPath(x), "a/x");
                // Deleting "a" takes "x" off it; detaching "a" leaves "x" as its child.
                EXPECT_EQ(x->getParentComponent(), c.deleteComponent ? nullptr : returned);
            }
        }
        else
        {
            // Removing "a/x" or "c" leaves the sibling "a/y" registered.
            EXPECT_EQ(find("a/y"), y.getComponent());
        }
    }
}

TEST_F(ComponentContainerTest, RemovingAnUnregisteredPathChangesNothing)
{
    buildSmallTree();

    // "" and "a/" name an unnamed component at the root or below "a"; the small tree has neither,
    // so nothing is removed and nothing is logged.
    for (const auto* path : {"z", "a/z", "a/x/z", "a/", ""})
        EXPECT_EQ(container->removeContainedComponent(path, true, true), nullptr) << path;

    EXPECT_TRUE(log.isEmpty()) << log.joinIntoString(" ");

    for (const auto* path : {"a", "B", "c", "a/x", "a/y"})
        EXPECT_NE(find(path), nullptr) << path;
}

struct DestructionCase
{
    bool removeOnDestruction;
    bool deleteOnDestruction;
    const char* log;
};

TEST_F(ComponentContainerTest, DestructionClearsEachLevelsPositionersThenGoesFromGreatestNameToSmallest)
{
    // Names order by character code: "B" < "a" < "c".
    const DestructionCase cases[] = {
        {true, true,
         "pos:c pos:a pos:B off:c del:c pos:y pos:x off:y del:y off:x del:x off:a del:a off:B del:B"},
        {true, false, "pos:c pos:a pos:B off:c pos:y pos:x off:y off:x off:a off:B"},
    };

    // Traced for the first case: the root's positioners are cleared from "c" down to "B", and then
    // "c" goes. "a" next clears its own level's positioners (y, x), removes its children from "y"
    // down, and then goes itself. "B" goes last. Without deletion the order is the same, with only
    // the detaches.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deleteOnDestruction ? "deleting" : "detaching");
        makeContainer(c.removeOnDestruction, c.deleteOnDestruction);
        buildSmallTree();
        std::vector<juce::Component::SafePointer<juce::Component>> registered;

        for (const auto* path : {"a", "B", "c", "a/x", "a/y"})
            registered.emplace_back(find(path));

        container.reset();

        EXPECT_EQ(log.joinIntoString(" "), c.log);

        for (auto& component : registered)
        {
            // With deletion every SafePointer is null; without it each component is alive,
            // unparented and without a cached path.
            if (c.deleteOnDestruction)
            {
                EXPECT_EQ(component.getComponent(), nullptr);
            }
            else
            {
                ASSERT_NE(component.getComponent(), nullptr);
                EXPECT_EQ(component->getParentComponent(), nullptr);
                EXPECT_FALSE(hasCachedPath(component));
            }
        }
    }
}

TEST_F(ComponentContainerTest, DestructionWithoutRemovalLeavesComponentsInPlace)
{
    for (const auto deleteOnDestruction : {true, false})
    {
        // With removal off, the log may hold only detaches: nothing is deleted and no positioner
        // is cleared, whatever the delete flag says.
        makeContainer(false, deleteOnDestruction);
        buildSmallTree();
        juce::Component::SafePointer<juce::Component> a(find("a"));
        juce::Component::SafePointer<juce::Component> x(find("a/x"));

        container.reset();

        for (const auto& entry : log)
            EXPECT_TRUE(entry.startsWith("off:")) << entry;

        ASSERT_NE(a.getComponent(), nullptr);
        ASSERT_NE(x.getComponent(), nullptr);
        // The tree below the container's children is untouched: "x" keeps "a" as its parent and
        // keeps its cached path.
        EXPECT_EQ(x->getParentComponent(), a.getComponent());
        EXPECT_EQ(cachedPath(x), "a/x");
        // This round's probes stay alive until Leftovers deletes them when the test ends.
        log.clear();
    }
}
} // namespace
