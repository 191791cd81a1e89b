[DeviceName]
Value=ATMEGA16
[Description]
Value=LED on PB0 blinking twice a second
[DeviceClock]
Value=8
[MainUnit]
Value=blink.apas
[ProjectFiles]
Count=1
Value0=blink.apas
[OtherFiles]
Count=0
[SearchPath]
Count=0
[EEPROMinfo]
isused=0
