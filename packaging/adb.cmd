@rem Stands in for adb when the focus tests are rehearsed without a phone:
@rem put this folder first on PATH. It does nothing.
@exit /b 0
