[DeviceName]
Value=ATMEGA16
[Description]
Value=Sensor readings: records, arrays, arithmetic and routine calls
[DeviceClock]
Value=8
[MainUnit]
Value=readings.apas
[ProjectFiles]
Count=1
Value0=readings.apas
[OtherFiles]
Count=0
[SearchPath]
Count=0
[EEPROMinfo]
isused=0
