// The least work that btpair's scan of a simulated neighbourhood needs, as
// the yardstick of the scan benchmark: parse the BTSIM_SCENARIO file with the
// same JSON library, keep one platform-sized device record per device for the
// address lookup, print the bytes btpair prints for a run that pairs a listed
// device, and take the typed address and code.
//
// It assumes what the benchmark's neighbourhood holds (names that GBK can
// show, valid addresses, a device that pairs) and checks nothing else.
#include <platform_bluetooth.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

iconv_t toGbk;

std::string gbk(const std::string &utf8)
{
    std::string out(2 * utf8.size(), '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *to = &out[0];
    std::size_t outLeft = out.size();
    iconv(toGbk, &in, &inLeft, &to, &outLeft);
    out.resize(out.size() - outLeft);
    return out;
}

BLUETOOTH_ADDRESS parseAddress(const std::string &text)
{
    BLUETOOTH_ADDRESS address{};
    for (int i = 0; i < 6; ++i)
        address.rgBytes[5 - i] = static_cast<BYTE>(std::strtoul(text.substr(i * 3, 2).c_str(), nullptr, 16));
    return address;
}

std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

int main()
{
    toGbk = iconv_open("GBK", "UTF-8");
    std::ifstream in(std::getenv("BTSIM_SCENARIO"), std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    const nlohmann::json root = nlohmann::json::parse(text);
    text = std::string();

    std::size_t count = 0;
    for (const auto &radio : root["radios"])
        count += radio["devices"].size();
    std::vector<BLUETOOTH_DEVICE_INFO> records;
    records.reserve(count);

    for (const auto &radio : root["radios"]) {
        std::cout << "[Local Device Name]:" << gbk(radio.value("name", "")) << "\t";
        std::cout << "[Local Device Address]: " << upper(radio["address"]) << "\n";
        std::cout << "------------------------蓝牙扫描结果如下----------------------------" << "\n";
        int counter = 0;
        for (const auto &device : radio["devices"]) {
            BLUETOOTH_DEVICE_INFO record{};
            record.dwSize = sizeof record;
            record.Address = parseAddress(device["address"]);
            records.push_back(record);
            std::cout << ++counter << " [Name]:" << gbk(device.value("name", ""));
            std::cout << "\t[Address]:" << upper(device["address"]) << "\n";
        }
    }
    std::cout << "找到蓝牙设备，继续配对操作。" << "\n";

    std::cout << "请输入要配对的设备MAC地址：";
    std::string typed;
    std::cin >> typed;
    const BLUETOOTH_ADDRESS wanted = parseAddress(typed);
    bool found = false;
    for (const BLUETOOTH_DEVICE_INFO &record : records)
        if (std::memcmp(record.Address.rgBytes, wanted.rgBytes, 6) == 0) {
            found = true;
            break;
        }
    if (!found)
        return 1;
    std::cout << "请输入配对码：（如果不知道请输入默认7315）:";
    std::string code;
    std::cin >> code;
    std::cout << "您输入的配对码为: " << code << "\n";
    std::cout << "身份验证成功，蓝牙设备已成功配对" << "\n";
    return 0;
}
