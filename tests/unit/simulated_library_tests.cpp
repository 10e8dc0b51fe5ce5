// The simulated bthprops.cpl as btpair.exe meets it: loaded as a
// DLL, with radio handles that are real kernel handles, closed with the
// system's CloseHandle.
#include <platform_bluetooth.h>

#include <gtest/gtest.h>

namespace {

typedef HBLUETOOTH_RADIO_FIND(WINAPI *FindFirstRadio)(BLUETOOTH_FIND_RADIO_PARAMS *, HANDLE *);
typedef BOOL(WINAPI *FindRadioClose)(HBLUETOOTH_RADIO_FIND);
typedef DWORD(WINAPI *GetRadioInfo)(HANDLE, BLUETOOTH_RADIO_INFO *);

template <typename Call>
Call exported(HMODULE library, const char *name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void *>(GetProcAddress(library, name)));
}

// The library that BENCHRIG_BTHPROPS names, loaded for a test, with the
// radio calls the tests make.
class SimulatedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t path[MAX_PATH] = {};
        ASSERT_GT(GetEnvironmentVariableW(L"BENCHRIG_BTHPROPS", path, MAX_PATH), 0u)
            << "BENCHRIG_BTHPROPS names the library";
        library = LoadLibraryW(path);
        ASSERT_NE(library, nullptr) << "error " << GetLastError();
        findFirstRadio = exported<FindFirstRadio>(library, "BluetoothFindFirstRadio");
        findRadioClose = exported<FindRadioClose>(library, "BluetoothFindRadioClose");
        getRadioInfo = exported<GetRadioInfo>(library, "BluetoothGetRadioInfo");
        ASSERT_TRUE(findFirstRadio && findRadioClose && getRadioInfo);
    }

    void TearDown() override
    {
        if (library != nullptr)
            FreeLibrary(library);
    }

    HMODULE library = nullptr;
    FindFirstRadio findFirstRadio = nullptr;
    FindRadioClose findRadioClose = nullptr;
    GetRadioInfo getRadioInfo = nullptr;
};

} // namespace

TEST_F(SimulatedLibrary, RadioHandlesAreKernelHandlesThatTheSystemCloses)
{
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    HANDLE hbr = nullptr;
    HBLUETOOTH_RADIO_FIND search = findFirstRadio(&btfrp, &hbr);
    ASSERT_NE(search, nullptr);
    BLUETOOTH_RADIO_INFO bri = {};
    bri.dwSize = sizeof bri;
    EXPECT_EQ(getRadioInfo(hbr, &bri), static_cast<DWORD>(ERROR_SUCCESS));

    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(hbr, &flags));
    EXPECT_TRUE(CloseHandle(hbr));
    // Closed by the system, the handle is no radio of the library any more.
    EXPECT_EQ(getRadioInfo(hbr, &bri), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(findRadioClose(search));
    EXPECT_FALSE(findRadioClose(search));
}

TEST_F(SimulatedLibrary, ARadioHandleIsKnownByTheRadioItRefersToNotByItsValue)
{
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    BLUETOOTH_RADIO_INFO bri = {};
    bri.dwSize = sizeof bri;
    HANDLE hbr = nullptr;
    HBLUETOOTH_RADIO_FIND search = findFirstRadio(&btfrp, &hbr);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(findRadioClose(search));

    // A duplicate is the same radio, and outlives the handle it copies.
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), hbr, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(getRadioInfo(copy, &bri), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(hbr));
    EXPECT_EQ(getRadioInfo(copy, &bri), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(copy));

    // Windows hands closed values out again: the new objects are no radios.
    bool reused = false;
    HANDLE events[64] = {};
    for (HANDLE &event : events) {
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        reused = reused || event == hbr || event == copy;
        EXPECT_EQ(getRadioInfo(event, &bri), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_TRUE(reused) << "no closed value was handed out again; the case did not arise";
    for (HANDLE event : events)
        CloseHandle(event);

    // Nor are other objects: the process, a pipe, another program's event.
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    HANDLE foreign = CreateEventW(nullptr, TRUE, FALSE, L"Local\\benchrig-bt-radio-1-1");
    for (HANDLE other : {GetCurrentProcess(), reader, writer, foreign})
        EXPECT_EQ(getRadioInfo(other, &bri), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(reader);
    CloseHandle(writer);
    CloseHandle(foreign);
}
