"""Stops a process (SIGSTOP) the moment the controller hci0 reports a new
link key: a raw HCI socket, opened before the pairing, filtered to the Link
Key Notification event. By then the Simple Pairing exchange, which the
device's bluetoothd answers, is over; what comes after it (the station's
search of the device's services) finds that bluetoothd stopped. Nothing
slower will do: a btsnoop tail sees the event too late.

Usage: freeze_at_link_key.py PID FLAG; writes /mnt/FLAG once the socket
listens, and /mnt/FLAG.frozen once PID is stopped."""

import os
import signal
import socket
import struct
import sys

from flags import say

HCI_EVENT_PACKET = 0x04
LINK_KEY_NOTIFICATION = 0x18


def main():
    pid, flag = int(sys.argv[1]), sys.argv[2]
    hci = socket.socket(socket.AF_BLUETOOTH, socket.SOCK_RAW, socket.BTPROTO_HCI)
    hci.bind((0,))
    # struct hci_ufilter, whole with its padding (the kernel refuses less):
    # the packet types, the events (a 64-bit mask) and an opcode (none).
    events = 1 << LINK_KEY_NOTIFICATION
    hci.setsockopt(socket.SOL_HCI, socket.HCI_FILTER,
                   struct.pack("<IIIH2x", 1 << HCI_EVENT_PACKET, events & 0xFFFFFFFF, events >> 32, 0))
    say(flag)
    while True:
        packet = hci.recv(260)
        if len(packet) >= 2 and packet[0] == HCI_EVENT_PACKET and packet[1] == LINK_KEY_NOTIFICATION:
            os.kill(pid, signal.SIGSTOP)
            say(f"{flag}.frozen")
            return


if __name__ == "__main__":
    main()
