'''BlueZ as btpair's tests need it: python-dbusmock's bluez5 mock, with a
Device1.Pair that asks the agent of its caller (else the default one) the
way bluetoothd does and fails with AuthenticationFailed on a wrong answer.

Added on the org.bluez.Mock interface of /:
- AddDevice(adapter, address, name): as in bluez5; a device then asks its
  agent for the PIN code "7315".
- AddNamelessDevice(adapter, address): a device without a Name property.
- AgeDevice(device_path, address_type): the device was not seen lately (no
  RSSI), and has that address type ("random": Bluetooth LE).
- SetPairing(device_path, request, secret, error): what Pair does: request is
  "pin" (RequestPinCode, expects secret), "passkey" (RequestPasskey, expects
  the number secret), "confirm" (RequestConfirmation with passkey secret,
  expects a yes), "display" (DisplayPinCode with secret), "passkey-display"
  (DisplayPasskey with the number secret), "authorize" (RequestAuthorization,
  Just Works) or "hang" (Pair never answers; the mock goes on serving); a
  non-empty error ("name" or "name|message") makes Pair fail with that
  D-Bus error at once.
  "late:bonded" and "late:unbonded" hang, and CancelPairing then fails
  with DoesNotExist, the device bonded by then or not: a person who
  accepted in the last moment, or a pairing that failed as it was
  cancelled.
  "bonded:hang" and "bonded:fail" bond the device at once (Paired, with
  its signal), as bluetoothd does once the link key is made, and then
  never answer, or fail with the error given (AuthenticationFailed if
  none): the search of the device's services after the bonding that did
  not finish. "bonded-only:hang" sets Bonded alone (with its signal), as
  BlueZ (5.66 too) does at the link key while Paired waits for the
  search of the services.
  "stranger:pin" and "other-device:pin" first probe the agent, then ask as
  "pin" does: a second client on the bus, or BlueZ about another device,
  calls RequestPinCode; what came back is logged as a call "Probe" of the
  device, with the answer or the error's name. "flood:hang" has three
  other clients call the agent without pause while Pair hangs, until the
  agent is gone.
'''

import os
import subprocess
import sys
import time

import dbus
from dbusmock import mockobject
from dbusmock.templates import bluez5
# The stock convenience methods of org.bluez.Mock, served from this template.
from dbusmock.templates.bluez5 import AddAdapter, PairDevice, RemoveAdapter  # noqa: F401  pylint: disable=unused-import

BUS_NAME = bluez5.BUS_NAME
MAIN_OBJ = bluez5.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MOCK_IFACE = bluez5.BLUEZ_MOCK_IFACE
DEVICE_IFACE = bluez5.DEVICE_IFACE
AGENT_MANAGER_IFACE = bluez5.AGENT_MANAGER_IFACE
AGENT_IFACE = 'org.bluez.Agent1'


def _error(name, text='mock'):
    return dbus.exceptions.DBusException(text, name=name)


def _logged(obj, name, args):
    obj.call_log.append((int(time.time()), name, args))


def _install_pair(device):
    device.pairing = {'request': 'pin', 'secret': '7315', 'error': ''}

    @dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='', async_callbacks=('ok', 'fail'),
                         sender_keyword='sender')
    def pair(device, ok, fail, sender=None):
        _logged(device, 'Pair', [])
        pairing = device.pairing
        # An error set for Pair comes first, a paired device's too (another
        # client's pairing of it in progress, a link that failed).
        if pairing['error']:
            name, _, text = pairing['error'].partition('|')
            fail(_error(name, text or 'mock'))
            return
        if device.paired:
            fail(_error('org.bluez.Error.AlreadyExists', 'Already Exists'))
            return
        manager = mockobject.objects['/org/bluez']
        # As bluetoothd: the agent of the program that asked for the
        # pairing, else the default agent.
        own = [path for path, owner in manager.agent_owners.items() if owner == sender]
        manager.pairing_agent = own[0] if own else manager.default_agent
        if not manager.pairing_agent:
            fail(_error('org.bluez.Error.AuthenticationFailed', 'no agent'))
            return
        device.pair_reply = (ok, fail)
        request = pairing['request']
        if request == 'hang':
            return
        if request.startswith('late:'):
            _cancel_too_late(device, request == 'late:bonded')
            return
        if request == 'flood:hang':
            _flood(device, manager)
            return
        if request == 'bonded-only:hang':
            device.props[DEVICE_IFACE]['Bonded'] = dbus.Boolean(True, variant_level=1)
            device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                              [DEVICE_IFACE, {'Bonded': dbus.Boolean(True, variant_level=1)}, []])
            return
        if request.startswith('bonded:'):
            adapter = str(device.props[DEVICE_IFACE]['Adapter']).rsplit('/', 1)[-1]
            bluez5.PairDevice(device, adapter, device.props[DEVICE_IFACE]['Address'], bluez5.MOCK_PHONE_CLASS)
            if request == 'bonded:fail':
                name, _, text = (pairing['secret'] or 'org.bluez.Error.AuthenticationFailed').partition('|')
                fail(_error(name, text or 'mock'))
            return
        if ':' in request:
            probe, request = request.split(':', 1)
            _probe_then(device, probe, manager, lambda: ask(request))
            return
        ask(request)

    def ask(request):
        path = dbus.ObjectPath(device.path)
        agent = _agent(device.connection)
        secret = device.pairing['secret']

        def answered(accepted):
            if accepted:
                adapter = str(device.props[DEVICE_IFACE]['Adapter']).rsplit('/', 1)[-1]
                bluez5.PairDevice(device, adapter, device.props[DEVICE_IFACE]['Address'], bluez5.MOCK_PHONE_CLASS)
                device.pair_reply[0]()
            else:
                device.pair_reply[1](_error('org.bluez.Error.AuthenticationFailed', 'Authentication Failed'))

        def refused(_exception):
            device.pair_reply[1](_error('org.bluez.Error.AuthenticationRejected', 'Authentication Rejected'))

        if request == 'pin':
            agent.RequestPinCode(path, reply_handler=lambda pin: answered(str(pin) == secret), error_handler=refused)
        elif request == 'passkey':
            agent.RequestPasskey(path, reply_handler=lambda key: answered(int(key) == int(secret)),
                                 error_handler=refused)
        elif request == 'confirm':
            agent.RequestConfirmation(path, dbus.UInt32(int(secret)), reply_handler=lambda: answered(True),
                                      error_handler=refused)
        elif request == 'passkey-display':
            agent.DisplayPasskey(path, dbus.UInt32(int(secret)), dbus.UInt16(0), reply_handler=lambda: answered(True),
                                 error_handler=refused)
        elif request == 'authorize':
            agent.RequestAuthorization(path, reply_handler=lambda: answered(True), error_handler=refused)
        else:
            agent.DisplayPinCode(path, secret, reply_handler=lambda: answered(True), error_handler=refused)

    device.methods[DEVICE_IFACE]['Pair'] = ('', '', '', pair)


def _cancel_too_late(device, bonded):
    """Pair hangs, and CancelPairing finds nothing left to cancel
    (DoesNotExist): the bonding completed just before it came ("bonded"),
    or it failed on its own."""

    @dbus.service.method(DEVICE_IFACE, in_signature='', out_signature='')
    def cancel(device):
        _logged(device, 'CancelPairing', [])
        if bonded:
            adapter = str(device.props[DEVICE_IFACE]['Adapter']).rsplit('/', 1)[-1]
            bluez5.PairDevice(device, adapter, device.props[DEVICE_IFACE]['Address'], bluez5.MOCK_PHONE_CLASS)
        raise _error('org.bluez.Error.DoesNotExist', 'Does Not Exist')

    device.methods[DEVICE_IFACE]['CancelPairing'] = ('', '', '', cancel)


def _agent(connection):
    """The agent of the pairing, as seen from `connection`."""
    manager = mockobject.objects['/org/bluez']
    return dbus.Interface(connection.get_object(manager.agent_owners[manager.pairing_agent], manager.pairing_agent,
                                                introspect=False), AGENT_IFACE)


def _probe_then(device, probe, manager, then):
    """Asks the agent for a PIN code as somebody it must not answer, logs what
    came back, then goes on with `then`."""
    def logged(outcome):
        _logged(device, 'Probe', [outcome])
        then()

    asked = dbus.ObjectPath(device.path)
    if probe == 'stranger':
        # A client of its own on the bus, with a unique name of its own.
        stranger = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
        manager.strangers = getattr(manager, 'strangers', []) + [stranger]
        agent = _agent(stranger)
    else:
        agent = _agent(device.connection)
        asked = dbus.ObjectPath(device.path + '_other')
    agent.RequestPinCode(asked, reply_handler=lambda pin: logged('answered ' + str(pin)),
                         error_handler=lambda e: logged(e.get_dbus_name()))


FLOODER = """
import sys
import dbus
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
address, owner, agent_path, device_path = sys.argv[1:]
agent = dbus.Interface(dbus.bus.BusConnection(address).get_object(owner, agent_path, introspect=False),
                       'org.bluez.Agent1')
loop = GLib.MainLoop()


def ask(_answer=None):
    agent.RequestPinCode(dbus.ObjectPath(device_path), reply_handler=ask, error_handler=asked)


def asked(error):
    if error.get_dbus_name() == 'org.bluez.Error.Rejected':
        ask()
    else:
        loop.quit()


for _ in range(64):
    ask()
loop.run()
"""


def _flood(device, manager):
    """Six clients of their own, each a process with many calls in flight,
    call the agent without pause, each answer bringing the next call, until
    the agent is gone."""
    owner = manager.agent_owners[manager.pairing_agent]
    manager.flooders = [subprocess.Popen([sys.executable, '-c', FLOODER, os.environ['DBUS_SYSTEM_BUS_ADDRESS'],
                                          owner, manager.pairing_agent, device.path],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        for _ in range(6)]


def load(mock, parameters):
    bluez5.load(mock, parameters)
    manager = mockobject.objects['/org/bluez']
    manager.agent_owners = {}
    manager.pairing_agent = None

    # The stock RegisterAgent does not keep who registered; Pair needs it to
    # reach the agent.
    @dbus.service.method(AGENT_MANAGER_IFACE, in_signature='os', out_signature='', sender_keyword='sender')
    def register_agent(manager, agent_path, capability, sender=None):
        _logged(manager, 'RegisterAgent', [agent_path, capability])
        bluez5.RegisterAgent(manager, agent_path, capability)
        manager.agent_owners[str(agent_path)] = sender

    manager.methods[AGENT_MANAGER_IFACE]['RegisterAgent'] = ('os', '', '', register_agent)

    def add_device(mock, adapter, address, name):
        path = bluez5.AddDevice(mock, adapter, address, name)
        _install_pair(mockobject.objects[path])
        return path

    def add_nameless_device(mock, adapter, address):
        path = add_device(mock, adapter, address, '')
        device = mockobject.objects[path]
        del device.props[DEVICE_IFACE]['Name']
        device.props[DEVICE_IFACE]['Alias'] = dbus.String(address.replace(':', '-'), variant_level=1)
        return path

    def set_pairing(mock, device_path, request, secret, error):
        mockobject.objects[device_path].pairing = {'request': request, 'secret': secret, 'error': error}

    def age_device(mock, device_path, address_type):
        """A device that no discovery saw lately (no RSSI), of the given
        address type ("public", or "random" for a Bluetooth LE device)."""
        properties = mockobject.objects[device_path].props[DEVICE_IFACE]
        properties.pop('RSSI', None)
        properties['AddressType'] = dbus.String(address_type, variant_level=1)

    mock.AddMethods(MOCK_IFACE, [
        ('AgeDevice', 'ss', '', age_device),
        ('AddDevice', 'sss', 's', add_device),
        ('AddNamelessDevice', 'ss', 's', add_nameless_device),
        ('SetPairing', 'ssss', '', set_pairing),
    ])
