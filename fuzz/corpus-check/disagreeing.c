const char Track1[]={
 0x48,0x48,0x100,-1,'a'
 ,0x47 };
const int TrackLength1[]={7};
const int TrackLength2[]={2};
const char Track3[]={ 1, 2 ;
