// What a DAW reads from the factory before it creates anything: these strings and ids are
// stored in projects and plug-in caches, so none of them may drift.

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace trw::host
{
namespace
{
// One row per factory class, used as the parameter of the FactoryClass tests. PrintTo and the name
// generator both show only the label.
struct ExpectedClass
{
    const char* label; // names the test case
    const char* category;
    Tuid id;           // the four 32-bit words, big-endian as FUID stores them off Windows
    // "Fx" for the audio module and the controller, and an empty string for the compatibility
    // class.
    const char* subCategories;
};

// The row order matters: row 0 is the id the compatibility JSON must name, and row 1 is the id the
// component must give for its controller. The row count must equal countClasses().
const ExpectedClass expectedClasses[] = {
    { "AudioModule", kVstAudioEffectClass,
      { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'H', 'l', 'v', 'r', 'T', 'r', 'w', 'n' }, "Fx" },
    { "Controller", kVstComponentControllerClass,
      { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'H', 'l', 'v', 'r', 'T', 'r', 'w', 'n' }, "Fx" },
    { "Compatibility", "Plugin Compatibility Class",
      { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 'H', 'l', 'v', 'r', 'T', 'r', 'w', 'n' }, "" },
};

// Lets gtest print a parameter by its label rather than by its raw bytes.
void PrintTo (const ExpectedClass& c, std::ostream* os)
{
    *os << c.label;
}

// The factory and class info must match these strings exactly, in both the ASCII and the UTF-16
// fields.
constexpr const char* vendor = "Halvorne";
constexpr const char* pluginName = "Ostrevan";
constexpr const char* version = "1.0.2";
constexpr const char* sdkVersion = "VST 3.7.12";

// Records a failed open without stopping the test and returns null, so every caller follows it
// with an ASSERT.
std::shared_ptr<Module> openModule()
{
    juce::String error;
    auto module = sharedModule (error);
    EXPECT_NE (module, nullptr) << error;
    return module;
}

// Index of the factory's class of that category, or -1.
Steinberg::int32 findIndex (Module& module, const char* category)
{
    // A linear scan that returns the first class whose category matches exactly. A class whose
    // getClassInfo call fails is skipped rather than ending the scan.
    const auto count = module.factory().countClasses();

    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::PClassInfo info {};
        if (module.factory().getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, category) == 0)
            return i;
    }

    return -1;
}
} // namespace

TEST (Factory, EntryPointsAndVendor)
{
    // A second open of the same bundle must enter the already-loaded module again and leave it
    // without disturbing the first user.
    juce::String error;
    const auto shared = sharedModule (error);
    ASSERT_NE (shared, nullptr) << error;

    {
        // Opening the bundle again while sharedModule holds it must return the same native handle
        // and export the exit entry point. The inner scope closes this second open before the
        // factory is queried, so the checks that follow also show the first user survived it.
        const auto second = Module::open (bundleUnderTest(), error);
        ASSERT_NE (second, nullptr) << error;
        EXPECT_TRUE (second->exportsExit());
        EXPECT_EQ (second->nativeHandle(), shared->nativeHandle());
    }

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (shared->factory().getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, vendor);
    // The kUnicode flag announces that the class strings are Unicode. The UnicodeInfo test reads
    // them through IPluginFactory3.
    EXPECT_NE (info.flags & Steinberg::PFactoryInfo::kUnicode, 0);

    EXPECT_EQ (shared->factory().countClasses(), (Steinberg::int32) std::size (expectedClasses))
        << "a class was added or removed: extend expectedClasses";
}

TEST (Factory, RefusesUnknownClass)
{
    const auto module = openModule();
    ASSERT_NE (module, nullptr);

    const Steinberg::TUID unknown {};
    // The pointer starts non-null so the test can show that a refused createInstance writes null
    // rather than leaving the pointer untouched.
    void* object = reinterpret_cast<void*> (1);

    EXPECT_NE (module->factory().createInstance (unknown, Steinberg::FUnknown_iid, &object), Steinberg::kResultOk);
    EXPECT_EQ (object, nullptr);
}

TEST (Factory, ClassIndexOutsideTheListIsRefused)
{
    const auto module = openModule();
    ASSERT_NE (module, nullptr);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    Steinberg::IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (module->factory().queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2), Steinberg::kResultOk);
    ASSERT_EQ (module->factory().queryInterface (Steinberg::IPluginFactory3::iid, (void**) &factory3), Steinberg::kResultOk);

    const auto count = module->factory().countClasses();
    // count, count+7 and -1 all lie outside 0..count-1. The ASCII and version-2 queries must
    // answer exactly kInvalidArgument; the Unicode query only has to fail.
    for (const Steinberg::int32 index : { count, count + 7, -1 })
    {
        SCOPED_TRACE (index);
        Steinberg::PClassInfo info {};
        Steinberg::PClassInfo2 info2 {};
        Steinberg::PClassInfoW infoW {};
        EXPECT_EQ (module->factory().getClassInfo (index, &info), Steinberg::kInvalidArgument);
        EXPECT_EQ (factory2->getClassInfo2 (index, &info2), Steinberg::kInvalidArgument);
        EXPECT_NE (factory3->getClassInfoUnicode (index, &infoW), Steinberg::kResultOk);
    }

    // These release the references that the two queryInterface calls added.
    factory2->release();
    factory3->release();
}

TEST (Factory, ComponentNamesItsController)
{
    juce::String error;
    const auto plugin = PluginInstance::create (error);
    ASSERT_NE (plugin, nullptr) << error;

    Steinberg::TUID controllerId {};
    ASSERT_EQ (plugin->component().getControllerClassId (controllerId), Steinberg::kResultOk);
    // The ids are compared through describe so that a mismatch prints as a readable id rather than
    // as bytes.
    EXPECT_EQ (describe (toTuid (controllerId)), describe (expectedClasses[1].id));
}

TEST (Factory, CompatibilityClassNamesTheComponent)
{
    const auto module = openModule();
    ASSERT_NE (module, nullptr);

    // The compatibility class is found by its category name. An instance is then created from that
    // id, and its JSON must name the audio module's id under "New".
    const auto classId = module->findClass ("Plugin Compatibility Class");
    ASSERT_TRUE (classId.has_value());

    IPluginCompatibility* compatibility = nullptr;
    // The TUID bytes are passed as the FIDString that createInstance takes.
    ASSERT_EQ (module->factory().createInstance (reinterpret_cast<Steinberg::FIDString> (classId->data()),
                                                 IPluginCompatibility_iid, reinterpret_cast<void**> (&compatibility)),
               Steinberg::kResultOk);
    ASSERT_NE (compatibility, nullptr);

    MemoryStream json;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&json), Steinberg::kResultOk);
    // Released as soon as the JSON has been written into the stream, which the test owns.
    compatibility->release();

    // Class ids as hosts write them: the sixteen bytes in upper-case hexadecimal. Nothing is
    // replaced, so "Old" stays empty.
    const std::string text (json.bytes().begin(), json.bytes().end());
    EXPECT_EQ (text, "[{\"New\":\"" + describe (expectedClasses[0].id).toStdString() + "\",\"Old\":[]}]");
}

//==============================================================================
class FactoryClass : public ::testing::TestWithParam<ExpectedClass>
{
};

// For every class, the ASCII PClassInfo and PClassInfo2 must carry the same name, vendor and
// versions, kManyInstances cardinality and no class flags. Only the category and subcategories
// differ from row to row.
TEST_P (FactoryClass, AsciiInfo)
{
    const auto& expected = GetParam();
    const auto module = openModule();
    ASSERT_NE (module, nullptr);

    const auto index = findIndex (*module, expected.category);
    ASSERT_GE (index, 0) << "no class of category " << expected.category;

    Steinberg::PClassInfo info {};
    ASSERT_EQ (module->factory().getClassInfo (index, &info), Steinberg::kResultOk);
    EXPECT_STREQ (info.name, pluginName);
    EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
    EXPECT_EQ (describe (toTuid (info.cid)), describe (expected.id));

    // If get() is null, the factory does not offer IPluginFactory2.
    const auto factory2 = module->factoryAs<Steinberg::IPluginFactory2>();
    ASSERT_NE (factory2.get(), nullptr);

    Steinberg::PClassInfo2 info2 {};
    ASSERT_EQ (factory2->getClassInfo2 (index, &info2), Steinberg::kResultOk);
    EXPECT_STREQ (info2.category, expected.category);
    EXPECT_STREQ (info2.name, pluginName);
    EXPECT_STREQ (info2.vendor, vendor);
    EXPECT_STREQ (info2.version, version);
    EXPECT_STREQ (info2.sdkVersion, sdkVersion);
    EXPECT_STREQ (info2.subCategories, expected.subCategories);
    EXPECT_EQ (info2.classFlags, 0u);
    EXPECT_EQ (info2.cardinality, Steinberg::PClassInfo::kManyInstances);
    EXPECT_EQ (describe (toTuid (info2.cid)), describe (expected.id));
}

TEST_P (FactoryClass, UnicodeInfo)
{
    const auto& expected = GetParam();
    const auto module = openModule();
    ASSERT_NE (module, nullptr);

    const auto index = findIndex (*module, expected.category);
    ASSERT_GE (index, 0);

    const auto factory3 = module->factoryAs<Steinberg::IPluginFactory3>();
    ASSERT_NE (factory3.get(), nullptr);

    Steinberg::PClassInfoW info {};
    ASSERT_EQ (factory3->getClassInfoUnicode (index, &info), Steinberg::kResultOk);
    // The UTF-16 fields are compared after toString converts them, while category and
    // subCategories stay char strings.
    EXPECT_EQ (toString (info.name), pluginName);
    EXPECT_EQ (toString (info.vendor), vendor);
    EXPECT_EQ (toString (info.version), version);
    EXPECT_EQ (toString (info.sdkVersion), sdkVersion);
    EXPECT_STREQ (info.category, expected.category);
    EXPECT_STREQ (info.subCategories, expected.subCategories);
    EXPECT_EQ (describe (toTuid (info.cid)), describe (expected.id));
}

// Each listed id must create an object through the FUnknown interface. The reference is released
// at once.
TEST_P (FactoryClass, CreatesAnInstance)
{
    const auto& expected = GetParam();
    const auto module = openModule();
    ASSERT_NE (module, nullptr);

    Steinberg::FUnknown* object = nullptr;
    ASSERT_EQ (module->factory().createInstance (reinterpret_cast<Steinberg::FIDString> (expected.id.data()),
                                                 Steinberg::FUnknown_iid, reinterpret_cast<void**> (&object)),
               Steinberg::kResultOk);
    ASSERT_NE (object, nullptr);
    object->release();
}

// The suite runs once per row, and the cases are named after the labels AudioModule, Controller
// and Compatibility.
INSTANTIATE_TEST_SUITE_P (Classes, FactoryClass, ::testing::ValuesIn (expectedClasses),
                          [] (const ::testing::TestParamInfo<ExpectedClass>& p) { return std::string (p.param.label); });

} // namespace trw::host
