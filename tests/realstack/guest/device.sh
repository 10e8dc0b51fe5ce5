# Guest B, the device: its controller is the emulator's second one in guest
# A, reached over the virtio console (/dev/hvc0); bluetoothd and the device's agent
# (device_agent.py), which accepts what a person at the device would.
ROLE=device
. "$(dirname "$0")/common.sh"

# bluetoothd and the agent start at once, and wait for the controller,
# which comes once the station holds its end of the link.
printf '[General]\nName = %s\nClass = 0x5a020c\n' "${DEVICE_NAME:-Test phone}" > /tmp/main.conf
start_bluetooth
{
    await station.up
    stty -F /dev/hvc0 raw -echo
    sleep 2
    btattach -B /dev/hvc0 -P h4 >> /mnt/device.btattach.log 2>&1
} &
run_then_shut_down device_agent.py
