// SPDX-License-Identifier: MIT
// The module as a host meets it: its entry points, its factory and classes,
// and the interfaces, identities and reference counts of what it makes.
#include <cstring>
#include <vector>

#include "fixture.h"
#include "kresl5/version.h"

namespace kresl5::vst3test {
namespace {

// The class identifiers, written down once: hosts store them in projects.
const Tuid kComponentCid = makeTuid(0xE87044A4, 0xBC9D48DA, 0xBA1DE22A, 0xFBE19BD2);
const Tuid kControllerCid = makeTuid(0x4CAC0D8E, 0x3E2B40F2, 0xAD83E8A7, 0x9B472383);

// Entry points are looked up by name in the loaded library. The check runs both ways: the
// platform's own pair must be there, and a name belonging to the other platform must not be, so a
// build with the wrong exports fails either way.
TEST(Vst3Module, ExportsTheFactoryAndThePlatformsEntryPoints) {
    auto m = openModule();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->hasSymbol("GetPluginFactory"));
#if defined(_WIN32)
    EXPECT_TRUE(m->hasSymbol("InitDll"));
    EXPECT_TRUE(m->hasSymbol("ExitDll"));
    EXPECT_FALSE(m->hasSymbol("ModuleEntry"));
#else
    EXPECT_TRUE(m->hasSymbol("ModuleEntry"));
    EXPECT_TRUE(m->hasSymbol("ModuleExit"));
    EXPECT_FALSE(m->hasSymbol("InitDll"));
#endif
    // The other tests hold the factory as an IPluginFactory3 and call getClassInfoUnicode through
    // its table, so they depend on this level.
    EXPECT_EQ(m->factoryVersion(), 3);
}

TEST(Vst3Module, FactoryDescribesTheEffectAndItsController) {
    auto m = openModule();
    ASSERT_TRUE(m);
    IPluginFactory3* f = m->factory();
    PFactoryInfo info;
    // The fill keeps a skipped field from passing by luck: a vendor text without its end or flags
    // left unwritten would show up as 0xAA bytes, where zeroed memory could look like a proper
    // answer.
    std::memset(&info, 0xAA, sizeof info);
    ASSERT_EQ(f->vtbl->getFactoryInfo(f, &info), kResultOk);
    EXPECT_STREQ(info.vendor, "oakenpress");
    EXPECT_EQ(info.flags, kFactoryUnicode);
    // The loop below asks for indexes 0 and 1 in this order, component first. The factory preset
    // test also relies on the order, since it reads the component's identifier from class 0.
    ASSERT_EQ(f->vtbl->countClasses(f), 2);

    struct Expected {
        const Tuid* cid;
        const char* category;
        const char* name;
        const char* subCategories;
    };
    const Expected expected[] = {
        {&kComponentCid, "Audio Module Class", "Kresl5", "Fx|Distortion"},
        {&kControllerCid, "Component Controller Class", "Kresl5 Controller", ""},
    };
    for (int32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        PClassInfo basic{};
        PClassInfo2 two{};
        PClassInfoW wide{};
        ASSERT_EQ(f->vtbl->getClassInfo(f, i, &basic), kResultOk);
        ASSERT_EQ(f->vtbl->getClassInfo2(f, i, &two), kResultOk);
        ASSERT_EQ(f->vtbl->getClassInfoUnicode(f, i, &wide), kResultOk);
        // All three generations of class information must carry the same 16 bytes. They are raw
        // bytes and may contain a zero, so they are compared with memcmp and not as text.
        for (const char* cid : {basic.cid, two.cid, wide.cid})
            EXPECT_EQ(std::memcmp(cid, e.cid->bytes, 16), 0) << tuidText(cid);
        EXPECT_EQ(basic.cardinality, kManyInstances);
        EXPECT_STREQ(basic.category, e.category);
        EXPECT_STREQ(basic.name, e.name);
        EXPECT_STREQ(two.name, e.name);
        EXPECT_STREQ(two.subCategories, e.subCategories);
        EXPECT_STREQ(two.vendor, "oakenpress");
        EXPECT_STREQ(two.version, KRESL5_VERSION_TEXT);
        // The interfaces' version, which hosts and validators read as a number.
        EXPECT_STREQ(two.sdkVersion, "VST 3.7.14");
        // The wide structure holds its texts in UTF-16, so they are narrowed before comparing,
        // reading at most 64 units. Its subCategories field stays in plain chars and is compared
        // directly.
        EXPECT_EQ(narrow(wide.sdkVersion, 64), "VST 3.7.14");
        EXPECT_EQ(narrow(wide.name, 64), e.name);
        EXPECT_STREQ(wide.subCategories, e.subCategories);
        EXPECT_EQ(narrow(wide.vendor, 64), "oakenpress");
        EXPECT_EQ(narrow(wide.version, 64), KRESL5_VERSION_TEXT);
        // No fixed value is demanded here, only that both structures report the same flags.
        EXPECT_EQ(wide.classFlags, two.classFlags);
    }
    PClassInfo2 none{};
    // With two classes, index 2 is the first one past the end and -1 the last one before the
    // start.
    EXPECT_EQ(f->vtbl->getClassInfo2(f, 2, &none), kInvalidArgument);
    EXPECT_EQ(f->vtbl->getClassInfo2(f, -1, &none), kInvalidArgument);
}

// The refusals matter as much as the successes: the component does not answer for IEditController,
// nor the controller for IComponent, because the two are separate objects. An unknown class gives
// the same kNoInterface as a known class asked for an interface it lacks.
TEST(Vst3Module, CreateInstanceAnswersOnlyKnownClassesAndInterfaces) {
    auto m = openModule();
    ASSERT_TRUE(m);
    IPluginFactory3* f = m->factory();
    struct Case {
        const Tuid* cid;
        const Tuid* iid;
        tresult expected;
    };
    const Tuid unknownCid = makeTuid(1, 2, 3, 4);
    const Case cases[] = {
        {&kComponentCid, &kIComponentIid, kResultOk},
        {&kComponentCid, &kIAudioProcessorIid, kResultOk},
        {&kComponentCid, &kFUnknownIid, kResultOk},
        {&kComponentCid, &kIEditControllerIid, kNoInterface},
        {&kControllerCid, &kIEditControllerIid, kResultOk},
        {&kControllerCid, &kIConnectionPointIid, kResultOk},
        {&kControllerCid, &kIComponentIid, kNoInterface},
        {&unknownCid, &kIComponentIid, kNoInterface},
    };
    for (const Case& c : cases) {
        // Starts as a non-null marker, so that finding null after a refusal proves createInstance
        // cleared it.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(f->vtbl->createInstance(f, iidBytes(*c.cid), iidBytes(*c.iid), &obj), c.expected);
        if (c.expected == kResultOk) {
            ASSERT_NE(obj, nullptr);
            // The caller holds the only reference.
            EXPECT_EQ(refCount(static_cast<FUnknown*>(obj)), 1u);
            // Dropping the caller's reference must bring the count to 0, so obj may not be used
            // after this.
            EXPECT_EQ(
                asUnknown(static_cast<FUnknown*>(obj))->vtbl->release(static_cast<FUnknown*>(obj)),
                0u);
        } else {
            EXPECT_EQ(obj, nullptr);
        }
    }
    EXPECT_EQ(f->vtbl->createInstance(f, nullptr, iidBytes(kIComponentIid), nullptr),
              kInvalidArgument);
}

// Every interface of an object leads to every other, answers FUnknown with one
// and the same head, and counts references on the one object.
TEST(Vst3Module, QueryInterfaceIsConsistentAndCountsReferences) {
    auto m = openModule();
    ASSERT_TRUE(m);
    IPluginFactory3* f = m->factory();
    struct ObjectCase {
        const Tuid* cid;
        std::vector<const Tuid*> interfaces;
    };
    const ObjectCase objects[] = {
        {&kComponentCid,
         {&kFUnknownIid, &kIPluginBaseIid, &kIComponentIid, &kIAudioProcessorIid,
          &kIProcessContextRequirementsIid, &kIConnectionPointIid}},
        {&kControllerCid,
         {&kFUnknownIid, &kIPluginBaseIid, &kIEditControllerIid, &kIConnectionPointIid}},
    };
    for (const ObjectCase& o : objects) {
        void* obj = nullptr;
        ASSERT_EQ(f->vtbl->createInstance(f, iidBytes(*o.cid), iidBytes(kFUnknownIid), &obj),
                  kResultOk);
        FUnknown* root = static_cast<FUnknown*>(obj);
        // The count the test expects: one reference from createInstance, plus one for each head
        // the outer loop takes and keeps. For the component's six interfaces it climbs from 1 to
        // 7. The inner loop gives back both of its references each time, so they never enter into
        // it.
        uint32 held = 1;
        for (const Tuid* from : o.interfaces) {
            void* head = nullptr;
            ASSERT_EQ(root->vtbl->queryInterface(root, iidBytes(*from), &head), kResultOk);
            ++held;
            FUnknown* fromHead = static_cast<FUnknown*>(head);
            for (const Tuid* to : o.interfaces) {
                void* other = nullptr;
                ASSERT_EQ(fromHead->vtbl->queryInterface(fromHead, iidBytes(*to), &other),
                          kResultOk);
                void* again = nullptr;
                ASSERT_EQ(root->vtbl->queryInterface(root, iidBytes(*to), &again), kResultOk);
                // Asking through any head or through the root must give the same pointer. When the
                // target is FUnknown, this is the identity rule by which a host tells whether two
                // interfaces belong to one object.
                EXPECT_EQ(other, again);
                static_cast<FUnknown*>(other)->vtbl->release(static_cast<FUnknown*>(other));
                static_cast<FUnknown*>(again)->vtbl->release(static_cast<FUnknown*>(again));
            }
            void* unknownUnknown = reinterpret_cast<void*>(1);
            // No object here is a stream, so this request must fail from every head, and the
            // marker in unknownUnknown must be replaced by null.
            EXPECT_EQ(
                fromHead->vtbl->queryInterface(fromHead, iidBytes(kIBStreamIid), &unknownUnknown),
                kNoInterface);
            EXPECT_EQ(unknownUnknown, nullptr);
            // Every head must report the shared total. A head with a counter of its own would show
            // a smaller number from the second pass on.
            EXPECT_EQ(refCount(fromHead), held);
        }
        // The heads taken above were not stored, so each is fetched again and then released twice.
        // For the component the second release returns 6, 5 and so on down to 1, which leaves only
        // the reference from createInstance.
        for (const Tuid* iid : o.interfaces) {
            void* head = nullptr;
            root->vtbl->queryInterface(root, iidBytes(*iid), &head);
            FUnknown* u = static_cast<FUnknown*>(head);
            vst3::release(u);                    // this query's reference
            EXPECT_EQ(vst3::release(u), --held); // the loop's reference
        }
        EXPECT_EQ(vst3::release(root), 0u);
    }
}

// Made, connected, used and shut down as a host does: terminate drops what
// the plug-in held of the host's (the handler) and of the other side (the
// peer link), so only the host's own references are left.
TEST(Vst3Module, TerminateLeavesOnlyTheHostsReferences) {
    auto l = load();
    ASSERT_TRUE(l);
    Effect& e = *l.effect;
    EXPECT_FALSE(e.singleObject());
    ASSERT_TRUE(e.connected());
    // Held by the host: component, processor and connection point heads;
    // controller and its connection point. Each side's peer link adds one.
    EXPECT_EQ(refCount(e.component()), 4u);
    EXPECT_EQ(refCount(e.controller()), 3u);
    // Must be false here, or the same check after terminate would prove nothing.
    EXPECT_FALSE(e.hostObjectsReleased());

    ASSERT_TRUE(e.start(48000.0, kSample32));
    ParameterChanges changes;
    changes.add(0, 3, 0.5);
    float in[2][8] = {}, out[2][8];
    const float* i2[2] = {in[0], in[1]};
    float* o2[2] = {out[0], out[1]};
    EXPECT_EQ(e.process(i2, o2, 8, &changes), kResultOk);
    // The list lives on the host's side and may go away after the call, so process must not keep a
    // reference to it.
    EXPECT_TRUE(changes.unreferenced());
    e.stop();

    // Processing is stopped before either side is terminated. The Effect still holds its interface
    // heads through both calls, so the objects stay alive and can be counted afterwards.
    EXPECT_EQ(e.controller()->vtbl->terminate(e.controller()), kResultOk);
    EXPECT_EQ(e.component()->vtbl->terminate(e.component()), kResultOk);
    EXPECT_TRUE(e.hostObjectsReleased());
    // Each count is one lower than before, 4 to 3 and 3 to 2, because the peer links are gone.
    // They do not reach 0, since the host's own heads are released only later.
    EXPECT_EQ(refCount(e.component()), 3u);
    EXPECT_EQ(refCount(e.controller()), 2u);
}

// Both modules stay open during the comparison. Opening the bundle twice in one process must lead
// to one shared factory, so pointer equality is the right test.
TEST(Vst3Module, ModuleHandsOutTheSameFactoryEachTime) {
    auto a = openModule();
    auto b = openModule();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->factory(), b->factory());
}

} // namespace
} // namespace kresl5::vst3test
